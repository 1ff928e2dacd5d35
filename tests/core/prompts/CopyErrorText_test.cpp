// The copy-error question in the words of the failure's cause: the dialog's own sentence about
// space for a full target and for a cause the system did not give, the real cause otherwise.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "prompts/CopyErrorPrompt.h"

TEST(CopyErrorText, NamesTheCauseAndKeepsTheSentenceAboutSpaceForAFullTarget) {
  const std::string space =
      "Problem encountered while copying file. This may be due to insufficient space in "
      "destination. Please take appropriate action.";
  struct Case {
    int cause;
    std::string text;
  } const cases[] = {
      {0, space},
      {ENOSPC, space},
      {EDQUOT, space},
      {EROFS,
       "Problem encountered while copying file. The destination is read-only: nothing can be "
       "written to it. Please take appropriate action."},
      // A block device the kernel holds read-only refuses writes with EPERM.
      {EPERM,
       "Problem encountered while copying file. The destination is read-only: nothing can be "
       "written to it. Please take appropriate action."},
      {EIO,
       "Problem encountered while copying file. The destination reported an input/output error: "
       "its disk may be failing. Please take appropriate action."},
      {ENODEV,
       "Problem encountered while copying file. The destination is no longer there. Please take "
       "appropriate action."},
      {EFBIG,
       "Problem encountered while copying file. The file is too large for the destination's file "
       "system. Please take appropriate action."},
      {ENAMETOOLONG,
       "Problem encountered while copying file: File name too long. Please take appropriate "
       "action."},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyErrorText(c.cause), c.text) << c.cause;
}
