#!/usr/bin/env python3
"""The analysis behind script/size: links the installer once more with a
linker map and prints its bytes by section, library and project folder.

Usage: size.py ROOT BUILD_DIR [--objects N] [--why PATTERN]
"""
import collections
import os
import re
import shlex
import subprocess
import sys

root, bdir = sys.argv[1], sys.argv[2]
opts = sys.argv[3:]
top_objects = 0
why = None
while opts:
    if opts[0] == "--objects":
        top_objects = int(opts[1])
    elif opts[0] == "--why":
        why = opts[1]
    opts = opts[2:]

triple = "i686-w64-mingw32"
outdir = os.path.join(bdir, "size")
os.makedirs(outdir, exist_ok=True)

# --- The link once more, with a map ------------------------------------------

# The last command ninja runs for the executable is its link.
commands = subprocess.run(["ninja", "-C", bdir, "-t", "commands", "zentrel"], check=True,
                          capture_output=True, text=True).stdout.strip().splitlines()
link = commands[-1]
m = re.search(r" -o (\S*zentrel\.exe)(?= )", link)
if not m:
    sys.exit("size: cannot find the link command of zentrel.exe in:\n" + link)
shipped = os.path.join(bdir, m.group(1))
exe = os.path.join(outdir, "zentrel.exe")
mapfile = os.path.join(outdir, "zentrel.map")
link = (link[:m.start()] + " -o " + shlex.quote(exe) + " -Wl,-Map=" + shlex.quote(mapfile)
        + link[m.end():])
# The import library of the executable is not wanted a second time.
link = re.sub(r" -Wl,--out-implib,\S+", "", link)
subprocess.run(link, shell=True, check=True, cwd=bdir)

# --- The file's sections ------------------------------------------------------

def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout

# objdump -h: name, size (virtual), file offset; raw sizes are file-aligned.
sections = []
for line in run(triple + "-objdump", "-h", exe).splitlines():
    f = line.split()
    if len(f) >= 7 and f[0].isdigit():
        sections.append((f[1], int(f[2], 16), int(f[5], 16)))
file_size = os.path.getsize(exe)
shipped_size = os.path.getsize(shipped)

def fmt(n):
    return f"{n:,}"

# The whole product must fit in this; the release budget leaves room below
# the hard limit of 1 MiB.
BUDGET = 983_040
print(f"{os.path.relpath(shipped, root)}: {fmt(shipped_size)} bytes"
      + ("" if shipped_size == file_size else f" (the mapped link: {fmt(file_size)})"))
print(f"budget {fmt(BUDGET)} bytes: "
      + (f"{fmt(BUDGET - shipped_size)} to spare" if shipped_size <= BUDGET
         else f"OVER by {fmt(shipped_size - BUDGET)}"))
print()
print("sections (memory size; the file holds each rounded up to 512 bytes, .bss none)")
offsets = sorted(off for _, _, off in sections if off)
headers = offsets[0] if offsets else 0
for name, size, off in sections:
    print(f"  {name:10} {fmt(size):>10}")
print(f"  {'(headers)':10} {fmt(headers):>10}")
print()

# --- The map ------------------------------------------------------------------

with open(mapfile, encoding="utf-8", errors="replace") as fh:
    maptext = fh.read().splitlines()

# "Archive member included to satisfy reference by file (symbol)": pairs of
# member, then the indented "by-file (symbol)" line.
included = {}
i = 0
if maptext and maptext[0].startswith("Archive member included"):
    i = 1
    while i < len(maptext) and not maptext[i].startswith(("Discarded input", "Memory Configuration",
                                                          "Allocating common")):
        line = maptext[i]
        if line and not line[0].isspace():
            member = line.strip()
            j = i + 1
            while j < len(maptext) and not maptext[j].strip():
                j += 1
            rest = maptext[j].strip() if j < len(maptext) else ""
            mm = re.match(r"(.*) \((.*)\)$", rest)
            if mm:
                included[member] = (mm.group(1), mm.group(2))
                i = j
        i += 1

start = next(k for k, l in enumerate(maptext) if l.startswith("Linker script and memory map"))

# Output sections that the loader maps; the rest (debug, discarded) is left out.
def mapped(out):
    return not (out.startswith((".debug", ".zdebug", ".stab", ".gnu_debug", "/DISCARD/", ".comment"))
                or out.startswith("/") or out == "")

hexnum = r"0x[0-9a-fA-F]+"
out_re = re.compile(rf"^(\S+)(?:\s+({hexnum})\s+({hexnum}))?\s*$")
in_re = re.compile(rf"^ (\S+)\s+({hexnum})\s+({hexnum})\s+(\S.*)$")
in_name_re = re.compile(r"^ (\S+)\s*$")
cont_re = re.compile(rf"^\s+({hexnum})\s+({hexnum})\s+(\S.*)$")
fill_re = re.compile(rf"^ \*fill\*\s+({hexnum})\s+({hexnum})")
data_re = re.compile(rf"^\s+({hexnum})\s+({hexnum})\s+(BYTE|SHORT|LONG|QUAD|SQUAD) ")

contrib = []  # (output section, input section, input file, size)
out = ""
pending = None
for line in maptext[start + 1:]:
    if line.startswith("LOAD ") or line.startswith("OUTPUT("):
        continue
    if line and not line[0].isspace():
        mo = out_re.match(line)
        if mo:
            out = mo.group(1)
        pending = None
        continue
    if not mapped(out):
        continue
    mf = fill_re.match(line)
    if mf:
        contrib.append((out, "", "(alignment fill)", int(mf.group(2), 16)))
        pending = None
        continue
    md = data_re.match(line)
    if md:
        contrib.append((out, "", "(linker script data)", int(md.group(2), 16)))
        continue
    mi = in_re.match(line)
    if mi and not mi.group(1).startswith("*"):
        contrib.append((out, mi.group(1), mi.group(4).strip(), int(mi.group(3), 16)))
        pending = None
        continue
    mn = in_name_re.match(line)
    if mn and not mn.group(1).startswith("*"):
        pending = mn.group(1)
        continue
    mc = cont_re.match(line)
    if mc and pending is not None:
        contrib.append((out, pending, mc.group(3).strip(), int(mc.group(2), 16)))
        pending = None
        continue
    pending = None

# --- Who is who ---------------------------------------------------------------

def split_member(name):
    """'dir/libx.a(member.o)' -> ('dir/libx.a', 'member.o'); a plain object -> (path, None)."""
    mm = re.match(r"^(.*\.a)\((.*)\)$", name)
    return (mm.group(1), mm.group(2)) if mm else (name, None)

def in_build(path):
    p = os.path.normpath(os.path.join(bdir, path))
    return p if p.startswith(os.path.normpath(bdir) + os.sep) else None

# Every object the build compiled, by file name: CMake puts a target's objects
# under <folder of its CMakeLists>/CMakeFiles/<target>.dir/<source path>.
objects_by_name = collections.defaultdict(list)
for d, _, files in os.walk(bdir):
    if "/CMakeFiles/" not in d + "/" or ".dir" not in d:
        continue
    for f in files:
        if f.endswith((".obj", ".o", ".res")):
            objects_by_name[f].append(os.path.relpath(os.path.join(d, f), bdir))

section_sizes = {}

def object_sections(path):
    if path not in section_sizes:
        s = collections.Counter()
        try:
            for line in run(triple + "-objdump", "-h", os.path.join(bdir, path)).splitlines():
                f = line.split()
                if len(f) >= 7 and f[0].isdigit():
                    s[(f[1], int(f[2], 16))] += 1
        except subprocess.CalledProcessError:
            pass
        section_sizes[path] = s
    return section_sizes[path]

def project_object(archive, member, sample):
    """The build-tree path of a project archive's member (None if unknown)."""
    cands = objects_by_name.get(member, [])
    target = re.sub(r"^lib(.*)\.a$", r"\1", os.path.basename(archive))
    own = [c for c in cands if f"CMakeFiles/{target}.dir/" in c]
    cands = own or cands
    if len(cands) > 1 and sample:
        # Two sources of one name: the one holding a section of that size.
        hit = [c for c in cands if object_sections(c)[sample] > 0]
        cands = hit or cands
    return cands[0] if cands else None

def folder_of(obj):
    """src/CMakeFiles/app.dir/app/x.cpp.obj -> src/app; sources outside the tree by name."""
    mm = re.match(r"^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/(.*)$", obj)
    if not mm:
        return "(build folder)"
    base, target, rest = mm.group(1) or "", mm.group(2), mm.group(3)
    if "7zip" in rest.lower() or target == "sevenzip":
        return "7-Zip decoder"
    parts = ["/".join(".." if p == "__" else p for p in os.path.dirname(rest).split("/"))]
    folder = os.path.normpath(os.path.join(base, *parts)) if parts[0] else os.path.normpath(base or ".")
    if folder.startswith("..") or not os.path.isdir(os.path.join(root, folder)):
        return f"{target} (outside the tree)"
    return folder

def import_library(archive, member):
    # Import libraries of system DLLs: members made by dlltool.
    return bool(member) and re.match(r"^(lib\w*?(s\d+|h|t)|d\d+|dh\d*|dt\d*)\.o$", member) is not None

cols = [(".text", (".text",)), (".rdata", (".rdata",)), (".data", (".data",)),
        (".eh_frame", (".eh_frame",))]

def column(out):
    for name, outs in cols:
        if out in outs:
            return name
    if out == ".bss":
        return ".bss"
    return "other"

# Link-time optimisation compiles the program's own code into new objects
# (*.ltrans*.o, gone after the link). Their sections are named after the
# function or variable they hold (.text$<symbol>), which leads back to the
# object that defined it; what cannot be traced (merged constants, clones
# without a name) is listed as such.
def lto_object(src):
    return re.search(r"\.ltrans\d*\.ltrans\.o$|\.ltrans\d+\.o$", src) is not None

linked_archives = []  # project archives on the link line, in the build tree
for tok in shlex.split(link.replace(" && ", " ; ")):
    if tok.endswith(".a") and in_build(tok) and os.path.exists(os.path.join(bdir, tok)):
        linked_archives.append(os.path.normpath(tok))
own_objects = [os.path.normpath(t) for t in shlex.split(link.replace(" && ", " ; "))
               if t.endswith((".obj", ".o")) and os.path.exists(os.path.join(bdir, t))]

symbol_home = None

def lto_home(section):
    """(archive, object) of the symbol a section of an LTO object holds."""
    global symbol_home
    if symbol_home is None:
        symbol_home = {}
        # The regular code of a (fat) object names its local functions too;
        # the plugin's nm reads objects that hold intermediate code only.
        nms = [c for c in (triple + "-nm", triple + "-gcc-nm-posix", triple + "-gcc-nm")
               if subprocess.run(["sh", "-c", f"command -v {c}"], capture_output=True).returncode == 0]
        pairs = [(None, o) for o in own_objects]
        for a in linked_archives:
            target = re.sub(r"^lib(.*)\.a$", r"\1", os.path.basename(a))
            for name, paths in objects_by_name.items():
                for p in paths:
                    if f"CMakeFiles/{target}.dir/" in p:
                        pairs.append((a, p))
        # The intermediate code lists every function and variable an object
        # defines, local ones included, under the names the sections get.
        dump = next((c for c in (triple + "-lto-dump-posix", triple + "-lto-dump")
                     if subprocess.run(["sh", "-c", f"command -v {c}"],
                                       capture_output=True).returncode == 0), None)
        for a, p in pairs if dump else []:
            try:
                listing = run(dump, "-list", os.path.join(bdir, p))
            except subprocess.CalledProcessError:
                continue
            for line in listing.splitlines():
                f = line.split()
                if len(f) >= 4 and f[0] in ("function", "variable") and f[2].isdigit() and int(f[2]) > 0:
                    symbol_home.setdefault(f[3], (a, p))
        for (a, p), nm in ((pair, nm) for nm in nms[:2] for pair in pairs):
            try:
                out_nm = run(nm, "--defined-only", os.path.join(bdir, p))
            except subprocess.CalledProcessError:
                continue
            for line in out_nm.splitlines():
                f = line.split()
                if len(f) == 3 and f[1] in "TtDdRrBbWVv":
                    sym = f[2][1:] if triple.startswith("i686") and f[2].startswith("_") else f[2]
                    symbol_home.setdefault(sym, (a, p))
    name = section.split("$", 1)[1] if "$" in section else ""
    mm = re.match(r"^\.text\.(?:startup|unlikely|hot|exit)\.(.+)$", section)
    if mm:
        name = mm.group(1)
    name = re.sub(r"(\.(lto_priv|constprop|isra|part|cold|localalias|lto_odr)(\.\d+)?)+$", "", name)
    return symbol_home.get(name)

by_lib = collections.defaultdict(collections.Counter)
by_folder = collections.defaultdict(collections.Counter)
by_object = collections.defaultdict(collections.Counter)
member_cache = {}
for out, section, src, size in contrib:
    if size == 0:
        continue
    col = column(out)
    archive, member = split_member(src)
    if member is None and lto_object(src):
        home = lto_home(section)
        if home:
            a, obj = home
            lib = os.path.basename(a) if a else "(project objects)"
            folder, objname = folder_of(obj), obj
        else:
            lib, folder, objname = "(LTO, untraced)", "(LTO, untraced)", "(LTO, untraced)"
            if os.environ.get("SIZE_DEBUG"): print("untraced", out, section, size, file=sys.stderr)
    elif src.startswith("(") or (member is None and not os.path.exists(os.path.join(bdir, src))):
        # Fill, script data, and what the linker makes itself (base relocations).
        lib, folder, objname = "(linker)", None, src if src.startswith("(") else f"(linker: {src})"
    elif member is not None:
        lib = os.path.basename(archive)
        objname = f"{lib}({member})"
        proj = in_build(archive)
        folder = None
        if proj:
            key = (archive, member)
            if key not in member_cache:
                member_cache[key] = project_object(archive, member, (section, size))
            obj = member_cache[key]
            folder = folder_of(obj) if obj else f"{lib} (member {member})"
            if obj:
                objname = obj
        elif import_library(archive, member):
            lib = "(Windows import libraries)"
    else:
        proj = in_build(src)
        if proj:
            lib = "(project objects)"
            folder = folder_of(os.path.relpath(proj, bdir))
            objname = os.path.relpath(proj, bdir)
        else:
            lib = os.path.basename(src)
            folder = None
            objname = lib
    by_lib[lib][col] += size
    by_object[objname][col] += size
    if folder:
        by_folder[folder][col] += size

order = [c for c, _ in cols] + ["other", ".bss"]

def table(title, rows, limit=None):
    print(title)
    print(f"  {'total':>9} " + " ".join(f"{c:>9}" for c in order) + "  name")
    items = sorted(rows.items(), key=lambda kv: -(sum(kv[1].values()) - kv[1][".bss"]))
    total = collections.Counter()
    for _, c in items:
        total.update(c)
    shown = items if limit is None else items[:limit]
    for name, c in shown:
        t = sum(c.values()) - c[".bss"]
        print(f"  {fmt(t):>9} " + " ".join(f"{fmt(c[k]):>9}" for k in order) + f"  {name}")
    t = sum(total.values()) - total[".bss"]
    print(f"  {fmt(t):>9} " + " ".join(f"{fmt(total[k]):>9}" for k in order) + "  (sum)")
    print()

print("bytes in the image (total without .bss; other = .idata .CRT .tls .rsrc .pdata/.xdata ...)")
print()
table("by library", by_lib)
table("by project folder", by_folder)
if top_objects:
    table(f"largest {top_objects} objects", by_object, top_objects)

# The shipped code keeps away from the C++ library's streams and locales
# (they bring in hundreds of KB); name any such object and what took it.
heavy = [m for m in included if "libstdc++" in m and re.search(
    r"\((ios|[io]?stream|sstream|fstream|locale|c\+\+locale|codecvt|ctype|messages|monetary|"
    r"numeric_members|time_members|wlocale|compatibility|regex)[^)]*\.o\)$", m)]
if heavy:
    print("C++ stream/locale objects in the image (what took them: --why NAME):")
    for m in sorted(heavy):
        by, sym = included[m]
        print(f"  {m.rsplit('(', 1)[1][:-1]:28} <- {os.path.basename(by)} ({sym})")
else:
    print("C++ stream/locale objects in the image: none")
# The POSIX thread layer of the mingw-w64 runtime has no place in the file:
# the installer's threads are the system's own.
pthread = sorted(m for m in included if re.search(r"lib(win)?pthread", m))
print("winpthreads in the image: " + (", ".join(pthread) if pthread else "absent"))
print()

if why:
    hits = [m for m in included if why in m]
    if not hits:
        print(f"no archive member matching {why!r} was taken")
    for m in hits:
        print(m)
        seen = set()
        cur = m
        depth = 1
        while cur in included and cur not in seen:
            seen.add(cur)
            by, sym = included[cur]
            print("  " * depth + f"<- {by} ({sym})")
            cur = by
            depth += 1
        print()
