"""Runs the Linux installer on copies of a simulated machine and times it.

    python3 install_runs.py PROGRAM TEMPLATE PACKED WORK RUNS

For each run: a copy of the machine folder TEMPLATE under WORK, the packed
installer PACKED as the user's download (a campaign's file name), the program
started with ZENTREL_MACHINE naming the copy. The time from just before the
start to the first package started (the first "launch" entry that created a
process, or "library_call", in the machine's journal.jsonl, polled every
millisecond) and the whole run are printed one run a line:

    <first package seconds> <whole run seconds>

A run that exits non-zero or starts no package ends the script with an error.
Used by benchmarks/run-install and benchmarks/run-latency.
"""
import json
import os
import shutil
import subprocess
import sys
import time

DOWNLOAD_NAME = "Vorel_setup_b7k2m9xd.exe"  # a campaign's download, as in script/demo


def prepare(template, packed, machine):
    shutil.copytree(template, machine)
    download = os.path.join(machine, "download", DOWNLOAD_NAME)
    os.makedirs(os.path.dirname(download))
    shutil.copyfile(packed, download)
    description = os.path.join(machine, "machine.json")
    with open(description, encoding="utf-8") as f:
        m = json.load(f)
    m["image"] = {"path": "C:\\Users\\u\\Downloads\\" + DOWNLOAD_NAME, "host": download}
    with open(description, "w", encoding="utf-8") as f:
        json.dump(m, f, indent=2, ensure_ascii=False)


def started(line):
    e = json.loads(line)
    return (e.get("kind") == "launch" and e.get("created")) or e.get("kind") == "library_call"


def run_once(program, machine):
    journal = os.path.join(machine, "journal.jsonl")
    env = dict(os.environ, ZENTREL_MACHINE=machine)
    first = None
    start = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    offset = 0
    while first is None and process.poll() is None:
        try:
            size = os.stat(journal).st_size
        except FileNotFoundError:
            size = 0
        if size > offset:
            now = time.monotonic()
            with open(journal, encoding="utf-8") as f:
                f.seek(offset)
                text = f.read()
            complete = text[: text.rfind("\n") + 1]
            offset += len(complete.encode("utf-8"))
            if any(started(line) for line in complete.splitlines()):
                first = now - start
        else:
            time.sleep(0.001)
    code = process.wait()
    return code, first, time.monotonic() - start


def main():
    program, template, packed, work, runs = sys.argv[1:6]
    for run in range(int(runs)):
        machine = os.path.join(work, str(run))
        prepare(template, packed, machine)
        code, first, whole = run_once(program, machine)
        if code != 0 or first is None:
            sys.exit("run %d: zentrel exited with %d, first package %s" % (run, code, first))
        print("%.4f %.4f" % (first, whole), flush=True)
        shutil.rmtree(machine)


if __name__ == "__main__":
    main()
