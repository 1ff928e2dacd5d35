"""What an include may reach, as CMake builds the program.

CMake itself says which library holds which source file and which libraries each one links: the
checker configures the tree once into a scratch folder with a code-model query (no build) and reads
the reply. A header belongs to the library whose sources share its folder.

Every include is resolved to a real file the way the compiler finds it: the including file's folder
first, then the repository root. An include that resolves to neither is a system header. A resolved
file must belong to the includer's own library or to one it links, directly or through another; a
file outside every wx/ folder must not include a wx header nor any file under a wx/ folder.

The other way round, each library a library links itself (its DEPS; CMake's dependency graph says
which) must hold a file that one of the library's own files includes: a library lists what its code
uses, and gets the rest through those. Executables are exempt: they put the program together and
may link what their code never names, such as the pages that define the functions pages/PageFlow.h
declares. Each library's report says which DEPS to remove and which to add in their place.

Code the program never runs is kept apart in its own top-level folders (APART_TOPS): it is built
and tested, and it may link the layers, but no target of the program (any target outside tests/
and bench/ whose code lies outside those folders) may link it. A target that does is reported at
its CMake call.

Standard library only.
"""

from __future__ import annotations

import json
import os
import re
import subprocess
import tempfile
from dataclasses import dataclass, field

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
# Folders of test drivers and benchmarks: they link everything and are not layered.
UNLAYERED_TOPS = ("tests", "bench")
# Folders of code the program never runs (unused controls and helpers; the virtual-disk probe and
# its dialog, over the readers of every format): only tests, tools and benchmarks link them.
APART_TOPS = ("unreferenced", "vdiskprobe")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class CMakeError(RuntimeError):
    pass


@dataclass
class BuildGraph:
    """Which targets compile which files and which targets each one reaches through its links."""

    sources: dict[str, set[str]] = field(default_factory=dict)  # file -> targets compiling it
    folders: dict[str, set[str]] = field(default_factory=dict)  # folder -> targets with sources there
    links: dict[str, set[str]] = field(default_factory=dict)  # target -> every target it reaches
    layered: set[str] = field(default_factory=set)  # targets outside tests/ and bench/
    libraries: set[str] = field(default_factory=set)  # targets that are libraries
    direct: dict[str, set[str]] = field(default_factory=dict)  # target -> targets it links itself
    declared: dict[str, tuple[str, int]] = field(default_factory=dict)  # target -> its CMake call

    def add_target(self, name: str, files: list[str], depends: list[str], layered: bool,
                   library: bool = True, declared: tuple[str, int] = ("", 0)) -> None:
        self.links.setdefault(name, set()).update(depends)
        if layered:
            self.layered.add(name)
        if library:
            self.libraries.add(name)
        self.declared[name] = declared
        for path in files:
            self.sources.setdefault(path, set()).add(name)
            self.folders.setdefault(os.path.dirname(path), set()).add(name)

    def close_links(self) -> None:
        """Follows links through links, so each target names everything it can reach."""
        done: dict[str, set[str]] = {}

        def reach(name: str, path: tuple[str, ...]) -> set[str]:
            if name in done:
                return done[name]
            found: set[str] = set()
            for dep in self.links.get(name, ()):
                found.add(dep)
                if dep not in path:
                    found |= reach(dep, path + (dep,))
            done[name] = found
            return found

        for name in list(self.links):
            reach(name, (name,))
        self.links = done

    def reached_by(self, names: set[str]) -> set[str]:
        """The targets that linking names brings in: names and everything they reach."""
        found = set(names)
        for name in names:
            found |= self.links.get(name, set())
        return found

    def folder(self, name: str) -> str:
        """The folder a target's sources lie in, as DEPS name it ("storage/ntfs")."""
        folders = {os.path.dirname(path) for path, names in self.sources.items() if name in names}
        return folders.pop() if len(folders) == 1 else name

    def owners(self, path: str) -> set[str]:
        """The targets a repository file belongs to: those compiling it, else those compiling a
        file in its folder."""
        return self.sources.get(path) or self.folders.get(os.path.dirname(path), set())

    def scanned_tops(self) -> list[str]:
        """The top-level folders holding a layered target's source."""
        tops = {path.split("/")[0] for path, names in self.sources.items()
                if "/" in path and names & self.layered}
        return sorted(tops)


def declaring_call(target: dict) -> tuple[str, int]:
    """The file and line of the outermost call that made a target (merrowind_library(...) in the
    top CMakeLists.txt rather than the add_library inside it)."""
    graph = target.get("backtraceGraph", {})
    nodes, files = graph.get("nodes", []), graph.get("files", [])
    at, found = target.get("backtrace"), ("", 0)
    while at is not None:
        node = nodes[at]
        if "line" in node:
            found = (files[node["file"]], node["line"])
        at = node.get("parent")
    return found


def read_direct_links(dot_path: str) -> dict[str, set[str]]:
    """The targets and libraries each target names in its own target_link_libraries, from the
    graph cmake --graphviz writes (the code model lists only the whole closure)."""
    label = re.compile(r'^\s*"(node\d+)" \[ label = "((?:[^"\\]|\\.)*)"')
    edge = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')
    labels: dict[str, str] = {}
    edges = []
    with open(dot_path, encoding="utf-8") as f:
        for line in f:
            if m := label.match(line):
                labels[m.group(1)] = m.group(2)
            elif m := edge.match(line):
                edges.append(m.groups())
    direct: dict[str, set[str]] = {}
    for source, dest in edges:
        direct.setdefault(labels[source], set()).add(labels[dest])
    return direct


def read_code_model(reply_dir: str, source_root: str,
                    direct: dict[str, set[str]] | None = None) -> BuildGraph:
    """Reads CMake's code-model reply (cmake-file-api, codemodel v2) into a BuildGraph; direct
    gives each target's own links (read_direct_links), of which those to other targets are kept."""
    indexes = sorted(n for n in os.listdir(reply_dir) if n.startswith("index-"))
    if not indexes:
        raise CMakeError(f"no code-model reply in {reply_dir}")
    with open(os.path.join(reply_dir, indexes[-1]), encoding="utf-8") as f:
        index = json.load(f)
    codemodel = next(o for o in index["objects"] if o["kind"] == "codemodel")
    with open(os.path.join(reply_dir, codemodel["jsonFile"]), encoding="utf-8") as f:
        model = json.load(f)
    config = model["configurations"][0]
    graph = BuildGraph()
    root = os.path.realpath(source_root)
    names = {t["id"]: t["name"] for t in config["targets"]}
    for entry in config["targets"]:
        with open(os.path.join(reply_dir, entry["jsonFile"]), encoding="utf-8") as f:
            target = json.load(f)
        files = []
        for source in target.get("sources", []):
            if source.get("isGenerated"):
                continue
            path = source["path"]
            if os.path.isabs(path):
                path = os.path.relpath(os.path.realpath(path), root)
            if not path.startswith(".."):
                files.append(path)
        defined_in = config["directories"][entry["directoryIndex"]]["source"]
        layered = defined_in.split("/")[0] not in UNLAYERED_TOPS
        depends = [names[d["id"]] for d in target.get("dependencies", []) if d["id"] in names]
        graph.add_target(target["name"], files, depends, layered,
                         library=target["type"].endswith("_LIBRARY"),
                         declared=declaring_call(target))
    targets = set(names.values())
    for name, linked in (direct or {}).items():
        if name in targets:
            graph.direct[name] = linked & targets
    graph.close_links()
    return graph


def configure(source_root: str, options: list[str] | None = None) -> BuildGraph:
    """Configures source_root into a scratch folder with a code-model query and the dependency
    graph, and reads both. Runs the cmake CMAKE_COMMAND names in the environment, else the one on
    the path."""
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    with tempfile.TemporaryDirectory(prefix="include-rules-") as build:
        query = os.path.join(build, ".cmake", "api", "v1", "query")
        os.makedirs(query)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        with open(os.path.join(build, "CMakeGraphVizOptions.cmake"), "w") as f:
            f.write("set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\n"
                    "set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
        dot = os.path.join(build, "links.dot")
        run = subprocess.run([cmake, "-S", source_root, "-B", build, f"--graphviz={dot}",
                              *(options or [])],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            raise CMakeError(f"cmake could not configure {source_root}:\n{run.stdout}")
        return read_code_model(os.path.join(build, ".cmake", "api", "v1", "reply"), source_root,
                               read_direct_links(dot))


def is_wx_file(path: str) -> bool:
    return "wx" in path.split("/")[:-1]


def resolve(root: str, includer: str, target: str) -> str | None:
    """The repository file an include names (relative to root), or None for a system header."""
    for base in (os.path.dirname(includer), ""):
        candidate = os.path.normpath(os.path.join(base, target))
        if candidate.startswith("..") or os.path.isabs(candidate):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


@dataclass(frozen=True)
class Problem:
    path: str
    line: int
    what: str

    def __str__(self) -> str:
        return f"{self.path}:{self.line}: {self.what}"


def names(targets: set[str]) -> str:
    return ", ".join(sorted(targets))


def check_file(root: str, graph: BuildGraph, path: str,
               includes: dict[str, list[set[str]]] | None = None) -> list[Problem]:
    """The wrong includes of one repository file. When includes is given, the libraries holding
    each file it includes are added to it under each library the file belongs to."""
    own = graph.owners(path)
    if not own:
        return [Problem(path, 0, "lies in a folder no library compiles")]
    found = []
    with open(os.path.join(root, path), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            written = m.group(2)
            target = resolve(root, path, written)
            if target is None:
                if written.startswith("wx/") and not is_wx_file(path):
                    found.append(Problem(path, number, f"wx-free code includes <{written}>"))
                continue
            shown = target if target == written else f"{written} ({target})"
            if is_wx_file(target) and not is_wx_file(path):
                found.append(Problem(path, number, f"wx-free code includes {shown}"))
            theirs = graph.owners(target)
            if not theirs:
                found.append(Problem(path, number, f"includes {shown}, which no library holds"))
                continue
            for mine in sorted(own):
                if includes is not None and mine not in theirs:
                    includes.setdefault(mine, []).append(theirs)
                if mine not in theirs and not theirs & graph.links.get(mine, set()):
                    found.append(Problem(path, number, f"{mine} includes {shown} of "
                                         f"{names(theirs)}, {missing_link(graph, mine, theirs)}"))
    return found


def missing_link(graph: BuildGraph, mine: str, theirs: set[str]) -> str:
    """What to say of an include of theirs that mine does not reach."""
    if any(mine in graph.links.get(name, set()) for name in theirs):
        return "which links it: the include runs up the layers"
    folder = graph.folder(min(theirs))
    if mine not in graph.libraries:
        return f"which it does not link (link {min(theirs)} if that library sits below it)"
    return f"which it does not link (add {folder} to its DEPS if that library sits below it)"


def check_links(graph: BuildGraph, includes: dict[str, list[set[str]]]) -> list[Problem]:
    """The links of each library that none of its files' includes uses: which DEPS to remove,
    and which to add for the includes that reached their library only through them."""
    found = []
    for mine in sorted(graph.layered & graph.libraries):
        if not any(mine in owners for owners in graph.sources.values()):
            continue
        wanted = includes.get(mine, [])
        used = set().union(*wanted) if wanted else set()
        unused = graph.direct.get(mine, set()) - used
        if not unused:
            continue
        kept = graph.reached_by(graph.direct.get(mine, set()) - unused)
        before = graph.links.get(mine, set())
        add = {min(theirs) for theirs in wanted
               if theirs & before and not theirs & kept}
        what = (f"{mine} links {names(unused)}, which none of its files includes: remove "
                f"{', '.join(sorted(graph.folder(n) for n in unused))} from its DEPS")
        if add:
            what += (f" and add {', '.join(sorted(graph.folder(n) for n in add))}, which its "
                     f"files include and reach only through them")
        path, line = graph.declared.get(mine, ("", 0))
        found.append(Problem(path or "CMakeLists.txt", line, what))
    return found


def apart_targets(graph: BuildGraph) -> set[str]:
    """The layered targets of the apart folders: those whose sources all lie there, and those
    without sources named after one of them."""
    found = set()
    for name in graph.layered:
        files = [path for path, owners in graph.sources.items() if name in owners]
        tops = {path.split("/")[0] for path in files} or {name.split("_")[0]}
        if tops <= set(APART_TOPS):
            found.add(name)
    return found


def check_fence(graph: BuildGraph) -> list[Problem]:
    """The targets of the program that link a target of an apart folder themselves."""
    apart = apart_targets(graph)
    found = []
    for mine in sorted(graph.layered - apart):
        linked = graph.direct.get(mine, set()) & apart
        if not linked:
            continue
        path, line = graph.declared.get(mine, ("", 0))
        found.append(Problem(path or "CMakeLists.txt", line,
                             f"{mine} links {names(linked)}, code the program never runs: only "
                             f"tests, tools and benchmarks may link "
                             f"{', '.join(top + '/' for top in APART_TOPS)}"))
    return found


def layered_files(root: str, graph: BuildGraph) -> list[str]:
    """Every source and header under the top-level folders of the layered targets."""
    files = []
    for top in graph.scanned_tops():
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return files


def problems(root: str, graph: BuildGraph) -> list[Problem]:
    root = os.path.realpath(root)
    found = []
    includes: dict[str, list[set[str]]] = {}
    for path in layered_files(root, graph):
        found.extend(check_file(root, graph, path, includes))
    return found + check_links(graph, includes) + check_fence(graph)
