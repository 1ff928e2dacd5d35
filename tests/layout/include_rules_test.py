#!/usr/bin/env python3
"""The include checker on a small tree laid out like the program: each wrong include planted into
it is reported at its line, each right one passes, each link planted that no include uses is
reported at the library's CMake call, and so is each link from the program to the code kept apart
from it, which tests may link. CMake is configured once, as for the real tree, and again for each
planted link; the includes are planted one at a time."""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_rules  # noqa: E402

# (folder, name of its .cpp and .h, the folders it links): each library's header includes one
# header of each library it links, as the program's libraries do.
LAYERS = [
    ("platform", "Clock", []),
    ("storage", "Sectors", ["platform"]),
    ("storage/ntfs", "Mft", ["storage"]),
    ("storage/fat", "Chain", ["storage"]),
    ("storage/vdisk", "Reader", ["platform"]),
    ("storage/vdisk/qcow", "Qcow", ["storage/vdisk"]),
    ("storage/vdisk/qed", "Qed", ["storage/vdisk/qcow"]),
    ("storage/vdisk/vhd", "Vhd", ["storage/vdisk"]),
    ("engine/worker", "Job", ["platform"]),
    ("engine", "Scan", ["storage/ntfs", "storage/fat", "engine/worker"]),
    ("widgets", "Label", ["platform"]),
    ("widgets/wx", "LabelCtrl", ["widgets"]),
    ("pages/copy", "CopyTexts", ["widgets", "engine"]),
    ("pages/copy/wx", "CopyPage", ["pages/copy", "widgets/wx"]),
    ("pages/results", "ResultRows", ["engine"]),
    ("pages/results/wx", "ResultsPage", ["pages/results", "widgets/wx"]),
    # Apart from the program: unused code, and the virtual-disk probe over the formats.
    ("unreferenced", "Base64", ["platform"]),
    ("vdiskprobe", "Probe", ["storage", "storage/vdisk/qcow", "storage/vdisk/qed",
                             "storage/vdisk/vhd"]),
    ("vdiskprobe/wx", "ProbeDialog", ["vdiskprobe", "widgets/wx"]),
]

CMAKE_HEAD = """\
cmake_minimum_required(VERSION 3.25)
project(LayeredTree LANGUAGES CXX)
function(layer dir)
  string(REPLACE "/" "_" name "${dir}")
  set(deps ${ARGN})
  list(TRANSFORM deps REPLACE "/" "_")
  file(GLOB sources "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${deps})
endfunction()
"""
# The program links both pages' windows, though its one file includes neither.
CMAKE_TAIL = """\
add_executable(app app/wx/main/Main.cpp)
target_link_libraries(app PRIVATE pages_copy_wx pages_results_wx{app_links})
add_subdirectory(res)
add_subdirectory(tests)
"""
APP = "app/wx/main"  # stands for the program's executable where a folder names a target


def cmake_lists(extra=None):
    """The tree's CMakeLists.txt, one layer(folder links...) line per library; extra, a pair of
    folders, adds a link from the first (a library, or APP) to the second."""
    lines = []
    for folder, _, links in LAYERS:
        if extra and extra[0] == folder:
            links = [*links, extra[1]]
        lines.append(f"layer({' '.join([folder, *links])})")
    app_links = f" {extra[1].replace('/', '_')}" if extra and extra[0] == APP else ""
    return CMAKE_HEAD + "\n".join(lines) + "\n" + CMAKE_TAIL.format(app_links=app_links)


def layer_line(folder):
    """The line of the tree's CMakeLists.txt that makes folder's library (for APP, the program)."""
    lines = cmake_lists().splitlines()
    calls = ("add_executable(app",) if folder == APP else (f"layer({folder}", f"layer({folder})")
    return next(n for n, line in enumerate(lines, 1) if line.split(" ")[0] in calls)


TESTS_CMAKE = ("add_executable(unit Unit.cpp)\n"
               "target_link_libraries(unit PRIVATE pages_copy_wx pages_results_wx)\n")

OTHER_FILES = {
    "app/wx/main/Main.cpp": "",
    "res/CMakeLists.txt": "add_executable(generator Generator.cpp)\n",
    "res/Generator.cpp": "",
    "tests/CMakeLists.txt": TESTS_CMAKE,
    "tests/Unit.cpp": "",
    "tests/Helper.h": "",
    "notes/Sketch.h": "",
}

# (file, include line, why it is wrong)
WRONG = [
    ("storage/Sectors.cpp", '#include "engine/Scan.h"', "a library includes one above it"),
    ("storage/ntfs/Mft.h", '#include "engine/Scan.h"', "a header includes one above it"),
    ("storage/Sectors.cpp", "#include <engine/Scan.h>", "angle brackets around a project header"),
    ("storage/ntfs/Mft.cpp", '#include "../../engine/Scan.h"', "a relative path up the layers"),
    ("storage/ntfs/Mft.cpp", '#include "../fat/Chain.h"', "a relative path to a sibling"),
    ("storage/fat/Chain.cpp", '#include "storage/ntfs/Mft.h"', "a sibling that is not linked"),
    ("engine/worker/Job.cpp", '#include "storage/Sectors.h"', "a lower library that is not linked"),
    ("pages/copy/CopyTexts.cpp", '#include "pages/results/ResultRows.h"', "one page into another"),
    ("pages/copy/wx/CopyPage.cpp", '#include "pages/results/wx/ResultsPage.h"',
     "one page's window into another's"),
    ("pages/copy/CopyTexts.cpp", '#include "wx/CopyPage.h"', "a page's logic into its window"),
    ("pages/copy/CopyTexts.cpp", "#include <pages/copy/wx/CopyPage.h>",
     "a page's logic into its window, in angle brackets"),
    ("widgets/Label.cpp", '#include "widgets/wx/LabelCtrl.h"', "a control's maths into its window"),
    ("engine/Scan.cpp", "#include <wx/string.h>", "wx-free code includes the toolkit"),
    ("engine/Scan.h", '#  include "wx/window.h"', "wx-free code includes the toolkit, quoted"),
    ("storage/vdisk/Reader.cpp", '#include "storage/vdisk/qcow/Qcow.h"',
     "the virtual-disk base includes one format"),
    ("storage/vdisk/vhd/Vhd.cpp", '#include "storage/vdisk/qcow/Qcow.h"',
     "one virtual-disk format includes another it does not link"),
    ("res/Generator.cpp", '#include "widgets/Label.h"', "the bitmap tool includes a library"),
    ("app/wx/main/Main.cpp", '#include "tests/Helper.h"', "program code includes test code"),
    ("engine/Scan.cpp", '#include "notes/Sketch.h"', "a header no library holds"),
]

# (library folder, a folder its CMake call links on top of its own, why it is wrong)
WRONG_LINKS = [
    ("widgets", "storage", "a library links one none of its files includes"),
    ("pages/copy/wx", "engine", "a window links what only its logic includes"),
    ("engine", "storage", "a library links one its includes reach only through others"),
]

# (target folder or APP, the apart folder it links, an include of it for a library to use the link,
# why it is wrong): the program links code it never runs.
FENCED_LINKS = [
    ("widgets", "unreferenced", '#include "unreferenced/Base64.h"',
     "a library of the program links the unused code"),
    ("engine", "vdiskprobe", '#include "vdiskprobe/Probe.h"',
     "a library of the program links the virtual-disk probe"),
    ("pages/copy/wx", "vdiskprobe/wx", '#include "vdiskprobe/wx/ProbeDialog.h"',
     "a page's window links the probe's dialog"),
    (APP, "vdiskprobe", None, "the program links the virtual-disk probe"),
]

# (what tests/CMakeLists.txt adds, why it is right): the code kept apart is linked by its own tests
# and tools.
ALLOWED_LINKS = [
    ("add_executable(vdisk-cat Unit.cpp)\ntarget_link_libraries(vdisk-cat PRIVATE vdiskprobe)\n",
     "the probe's tool links the probe"),
    ("target_link_libraries(unit PRIVATE vdiskprobe_wx unreferenced)\n",
     "a test links the probe's dialog and the unused code"),
]

# (file, include line, why it is right)
RIGHT = [
    ("storage/ntfs/Mft.cpp", '#include "storage/Sectors.h"', "a linked library"),
    ("engine/Scan.cpp", '#include "platform/Clock.h"', "a library linked through another"),
    ("storage/ntfs/Mft.cpp", "#include <storage/Sectors.h>", "a linked library in angle brackets"),
    ("storage/ntfs/Mft.cpp", '#include "Mft.h"', "the header beside it"),
    ("storage/vdisk/qed/Qed.cpp", '#include "storage/vdisk/qcow/Qcow.h"', "a format it links"),
    ("storage/vdisk/qed/Qed.cpp", '#include "../qcow/Qcow.h"', "a format it links, relative"),
    ("pages/copy/wx/CopyPage.cpp", '#include "pages/copy/CopyTexts.h"', "a window its logic"),
    ("pages/copy/wx/CopyPage.cpp", '#include "widgets/wx/LabelCtrl.h"', "a window a control"),
    ("pages/copy/wx/CopyPage.cpp", "#include <wx/frame.h>", "a window the toolkit"),
    ("app/wx/main/Main.cpp", '#include "pages/results/wx/ResultsPage.h"', "main a page"),
    ("engine/Scan.cpp", "#include <vector>", "a standard header"),
    ("res/Generator.cpp", '#include "ft2build.h"', "a system header in quotes"),
    ("engine/Scan.cpp", '// #include "pages/copy/CopyTexts.h"', "an include commented out"),
]


class IncludeRulesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="layered-tree-")
        files = dict(OTHER_FILES, **{"CMakeLists.txt": cmake_lists()})
        headers = {folder: f"{folder}/{name}.h" for folder, name, _ in LAYERS}
        for folder, name, links in LAYERS:
            files[f"{folder}/{name}.cpp"] = f'#include "{name}.h"\n'
            files[f"{folder}/{name}.h"] = "#pragma once\n" + "".join(
                f'#include "{headers[link]}"\n' for link in links)
        for path, text in files.items():
            os.makedirs(os.path.join(cls.root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(cls.root, path), "w", encoding="utf-8") as f:
                f.write(text)
        cls.graph = include_rules.configure(cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def problems_with(self, path, line):
        """The checker's findings on the tree with one line added at the end of path."""
        full = os.path.join(self.root, path)
        with open(full, encoding="utf-8") as f:
            before = f.read()
        try:
            with open(full, "w", encoding="utf-8") as f:
                f.write(before + line + "\n")
            return include_rules.problems(self.root, self.graph), before.count("\n") + 1
        finally:
            with open(full, "w", encoding="utf-8") as f:
                f.write(before)

    def problems_with_files(self, texts):
        """The checker's findings on the tree configured with some files (path: text) replaced."""
        before = {}
        for path in texts:
            with open(os.path.join(self.root, path), encoding="utf-8") as f:
                before[path] = f.read()
        try:
            for path, text in texts.items():
                with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            return include_rules.problems(self.root, include_rules.configure(self.root))
        finally:
            for path, text in before.items():
                with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
                    f.write(text)

    def problems_with_cmake(self, text):
        """The checker's findings on the tree configured from another CMakeLists.txt."""
        return self.problems_with_files({"CMakeLists.txt": text})

    def test_untouched_tree_passes(self):
        self.assertEqual(include_rules.problems(self.root, self.graph), [])

    def test_wrong_includes_are_reported_at_their_line(self):
        for path, line, why in WRONG:
            with self.subTest(why, line=line):
                found, number = self.problems_with(path, line)
                self.assertTrue(found, "nothing reported")
                self.assertEqual({(p.path, p.line) for p in found}, {(path, number)},
                                 "\n".join(map(str, found)))

    def test_right_includes_pass(self):
        for path, line, why in RIGHT:
            with self.subTest(why, line=line):
                found, _ = self.problems_with(path, line)
                self.assertEqual(found, [], "\n".join(map(str, found)))

    def test_links_no_include_uses_are_reported_at_the_library(self):
        for folder, link, why in WRONG_LINKS:
            with self.subTest(why, folder=folder, link=link):
                found = self.problems_with_cmake(cmake_lists((folder, link)))
                self.assertEqual([(p.path, p.line) for p in found],
                                 [("CMakeLists.txt", layer_line(folder))],
                                 "\n".join(map(str, found)))
                self.assertIn(f"remove {link} from its DEPS", found[0].what)

    def test_links_from_the_program_to_the_code_kept_apart_are_reported(self):
        cpp = {folder: f"{folder}/{name}.cpp" for folder, name, _ in LAYERS}
        for folder, apart, include, why in FENCED_LINKS:
            with self.subTest(why, folder=folder, link=apart):
                texts = {"CMakeLists.txt": cmake_lists((folder, apart))}
                if include:
                    with open(os.path.join(self.root, cpp[folder]), encoding="utf-8") as f:
                        texts[cpp[folder]] = f.read() + include + "\n"
                found = self.problems_with_files(texts)
                self.assertEqual([(p.path, p.line) for p in found],
                                 [("CMakeLists.txt", layer_line(folder))],
                                 "\n".join(map(str, found)))
                self.assertIn(f"links {apart.replace('/', '_')}, code the program never runs",
                              found[0].what)

    def test_tests_link_the_code_kept_apart(self):
        for added, why in ALLOWED_LINKS:
            with self.subTest(why):
                found = self.problems_with_files({"tests/CMakeLists.txt": TESTS_CMAKE + added})
                self.assertEqual(found, [], "\n".join(map(str, found)))

    def test_a_link_only_a_removed_include_used_says_what_to_add_instead(self):
        # The copy texts stop naming the engine yet still include a storage header they reach
        # only through it: the engine goes, storage comes in its place.
        header = os.path.join(self.root, "pages", "copy", "CopyTexts.h")
        with open(header, encoding="utf-8") as f:
            before = f.read()
        try:
            with open(header, "w", encoding="utf-8") as f:
                f.write(before.replace('"engine/Scan.h"', '"storage/Sectors.h"'))
            found = include_rules.problems(self.root, self.graph)
        finally:
            with open(header, "w", encoding="utf-8") as f:
                f.write(before)
        self.assertEqual([(p.path, p.line) for p in found],
                         [("CMakeLists.txt", layer_line("pages/copy"))])
        self.assertIn("remove engine from its DEPS and add storage,", found[0].what)

    def test_file_in_a_folder_no_library_compiles_is_reported(self):
        stray = os.path.join(self.root, "storage", "spare", "Spare.h")
        os.makedirs(os.path.dirname(stray))
        try:
            open(stray, "w").close()
            found = include_rules.problems(self.root, self.graph)
        finally:
            shutil.rmtree(os.path.dirname(stray))
        self.assertEqual([(p.path, p.line) for p in found], [("storage/spare/Spare.h", 0)])


if __name__ == "__main__":
    unittest.main()
