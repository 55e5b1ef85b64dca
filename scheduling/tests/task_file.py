"""Reads a task file the scheduler wrote and lists the values of its
registration info and settings, one "Part.Name=value" line each, into the
result file.  Usage: task_file.py RESULT TASKFILE"""
import sys
import xml.etree.ElementTree as ET


def local(tag):
    return tag.rsplit("}", 1)[-1]


def main():
    result, path = sys.argv[1], sys.argv[2]
    root = ET.parse(path).getroot()
    lines = ["Task=" + local(root.tag)]
    for part in root:
        if local(part.tag) not in ("RegistrationInfo", "Settings"):
            continue
        for child in part:
            if len(child) == 0:
                lines.append("%s.%s=%s" % (local(part.tag), local(child.tag), (child.text or "").strip()))
    with open(result, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


main()
