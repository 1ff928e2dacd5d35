// The results page's window size at the desktop edges, what Back frees in each mode, and the line
// that says what the scan could not read.
#include <gtest/gtest.h>

#include "pages/results/ResultsPage.h"

TEST(ResultsPageWindow, SizeAtTheDesktopEdges) {
  struct Case {
    DesktopRect desktop;
    int width, height;
    bool large;
  };
  const Case cases[] = {
      {{0, 0, 2560, 1600}, 1080, 668, false},
      {{0, 0, 2561, 1601}, 2360, 1500, true},
      {{0, 0, 1024, 768}, 924, 668, false},
      {{0, 0, 1280, 1024}, 1080, 668, false},
  };
  for (const Case& c : cases) {
    bool large = !c.large;
    const PixelRect r = ResultsPageWindowRect(c.desktop, &large);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(large, c.large);
  }
}

TEST(ResultsPageBack, FreesByMode) {
  EXPECT_TRUE(ResultsBackFrees(false, true).folders && ResultsBackFrees(false, true).files);
  EXPECT_TRUE(ResultsBackFrees(false, false).folders && ResultsBackFrees(false, false).files);
  EXPECT_FALSE(ResultsBackFrees(true, true).folders);
  EXPECT_TRUE(ResultsBackFrees(true, true).files);
  EXPECT_FALSE(ResultsBackFrees(true, false).folders || ResultsBackFrees(true, false).files);
}

TEST(ResultsPageUnreadLine, SaysWhatTheScanCouldNotRead) {
  struct Case {
    ScanUnread unread;
    const char* line;
  };
  const Case cases[] = {
      {{}, ""},
      {{.sectors = 56},
       "The scan could not read 56 sectors: files and folders stored there are not listed."},
      {{.sectors = 1, .folderClusters = 1},
       "The scan could not read 1 sector (1 folder cluster): files and folders stored there are "
       "not listed."},
      {{.sectors = 3, .records = 2, .folderClusters = 1},
       "The scan could not read 3 sectors (1 folder cluster, 2 file records): files and folders "
       "stored there are not listed."},
      // A record whose sectors read but do not agree (a torn write) costs no sector.
      {{.records = 1},
       "The scan could not read 1 file record: files and folders stored there are not listed."},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanUnreadLine(c.unread), c.line);
}
