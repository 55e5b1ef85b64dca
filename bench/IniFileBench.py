#!/usr/bin/env python3
"""Python's configparser on the files IniFileBench left in a folder, for
comparison: read and parse, then look up every section's key (best of 3)."""
import configparser
import glob
import os
import re
import sys
import time


def main(folder):
    files = sorted(glob.glob(os.path.join(folder, "ini-*.ini")),
                   key=lambda f: int(re.search(r"ini-(\d+)", f).group(1)))
    print("Python configparser on the same files (best of 3)")
    print("%9s %10s %11s %13s %12s" % ("sections", "KiB", "parse ms", "us/section", "lookup ms"))
    for name in files:
        parse = lookup = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            ini = configparser.ConfigParser(interpolation=None, strict=False)
            ini.read(name, encoding="utf-16")
            parsed = time.perf_counter()
            sections = [s for s in ini.sections() if s.startswith("Monitor")]
            found = sum(1 for s in sections if ini.get(s, "dir", fallback=""))
            done = time.perf_counter()
            parse = min(parse, parsed - start)
            lookup = min(lookup, done - parsed)
        print("%9d %10d %11.1f %13.2f %12.1f" % (found, os.path.getsize(name) // 1024, parse * 1000,
                                                  parse * 1e6 / max(found, 1), lookup * 1000))


if __name__ == "__main__":
    main(sys.argv[1])
