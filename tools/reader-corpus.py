#!/usr/bin/env python3
"""Writes a corpus of hostile settings and task files for a one-off run of
the suite's readers: realistic files of each kind (the main program's INI,
task files, each program's settings) mutated by encodings, NULs, cut marks,
hostile numbers and counts, placeholder floods, huge values and entry counts.

    reader-corpus.py FOLDER [COUNT] [SEED]

The same COUNT and SEED give the same files. The names are numbered
(00000-<what>.ini) so that a run can resume after the input that stopped it.
"""
import os
import random
import sys

SEEDS = {
    "main": "[Config]\r\nJobDir=C:\\Tasks\r\nProtDir=C:\\Logs\r\nDriveId=Drv?\r\nNoCompress=zip,jpg,7z\r\n"
            "DarkMode=1\r\n\r\n[Printer]\r\nPrinter=Office\r\nTopMargin=150\r\nBottomMargin=150\r\n"
            "LeftMargin=200\r\nRightMargin=100\r\nFontName=Courier New\r\nFontSize=10\r\nFontStyle=3\r\n"
            "Orientation=1\r\n\r\n",
    "task": "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Global]\r\nNote=daily#run\r\n"
            "LogName=%dest%\\%taskname%-%yaw%.log\r\nDestination=E:\\Bu\\%date%-%v#3%\\%evar(TEMP)%\r\n"
            "BackupCount=3\r\nDirCount=2\r\nDestMode=0\r\nDriveId=Drv?\r\nCompress=1\r\nCompressAsZip=1\r\n"
            "NoCompTypes=zip,jpg\r\nEncrypt=0\r\nSendMail=1\r\nLogFile=1\r\nSyncMode=0\r\nFtpBackup=0\r\n\r\n"
            "[Dir000]\r\nSource=C:\\Data\r\nVolume=Vol7\r\nFilterMode=1\r\nFilter=*.tmp\r\nExclude=tmp,bak\r\n"
            "SubCount=1\r\nSubDir000=x\r\n\r\n[Dir001]\r\nSource=C:\\Other\r\n\r\n"
            "[Mail]\r\nSMTP=mail.example.org\r\nPort=25\r\nSender=a@example.org\r\nRecipients=b@example.org\r\n"
            "UseTLS=1\r\nUsername=a\r\nPassword=\r\nSubject=%taskname% %status%\r\nEnabled=1\r\n\r\n",
    "watchdog": "[Global]\r\nProgram=Sentrel\r\n\r\n[Config]\r\nTop=10\r\nLeft=20\r\nHeight=300\r\nWidth=400\r\n"
                "JobDir=C:\\Tasks\r\nInterval=1800\r\nSysTray=1\r\nWriteLog=1\r\nCount=2\r\n\r\n"
                "[Monitor00]\r\nBackupTask=C:\\Tasks\\a.buj\r\nDirectory=C:\\Data\r\nRetainBak=2\r\nEnabled=1\r\n"
                "Count=3\r\nFile000=a.txt\r\nFile001=b\\c.txt\r\nFile002=d.txt\r\n\r\n"
                "[Monitor01]\r\nBackupTask=C:\\Tasks\\b.buj\r\nDirectory=C:\\Other\r\nCount=0\r\n\r\n",
    "device": "[Config]\r\nDeviceName=Phone\r\nDestination=D:\\%device%\\%date%\r\nDirCount=2\r\nOverwrite=1\r\n"
              "ArchBit=0\r\nCompress=1\r\nCompressAsZip=0\r\nNoCompTypes=jpg,mp4\r\nTop=5\r\nLeft=6\r\n\r\n"
              "[Directories]\r\nDir00=Internal\\DCIM\r\nDir01=Internal\\Music\r\n\r\n"
              "[FileFilter]\r\nRegular=0\r\nFilterMode=1\r\nFilter=*.jpg\r\n\r\n"
              "[TimeSlot]\r\nTimeMode=2\r\nDays=7\r\nDat1=45000\r\nDat2=45100\r\nDayTime=0.5\r\n\r\n"
              "[Destination]\r\nHistory0=D:\\a\r\nHistory1=D:\\b\r\n\r\n",
    "starter": "[Config]\r\nTop=1\r\nLeft=2\r\nLastTask=Group A\r\nLastDir=C:\\Tasks\r\nTaskCount=2\r\n\r\n"
               "[Task00]\r\nDescription=Group A\r\nLogDirectory=C:\\Logs\r\nUsername=\r\nPassword=\r\n"
               "PasswordPrompt=1\r\nNoSplash=0\r\nPlaySound=1\r\nParallel=0\r\nRunAs=0\r\nStartDelay=0\r\n"
               "WaitTime=5\r\nStatusWindow=1\r\nCount=2\r\nTaskFile00=C:\\Tasks\\a.buj\r\nTaskFile01=#C:\\Tasks\\b.buj\r\n\r\n"
               "[Task01]\r\nDescription=Group B\r\nCount=0\r\n\r\n"
               "[Mail]\r\nSMTP=mail.example.org\r\nPort=587\r\nSender=a@example.org\r\nRecipients=b@example.org\r\n\r\n",
    "planner": "[Config]\r\nTop=0\r\nLeft=0\r\nJobDir=C:\\Tasks\r\nCount=2\r\n\r\n"
               "[Sched00]\r\nName=Weekly\r\nTask=C:\\Tasks\\a.buj\r\nCycles=4\r\nSteps=7\r\nFirstDay=45000\r\n"
               "Differential=1\r\nNextCycle=2\r\nLastFull=45010\r\nLastDay=45020\r\nSilent=0\r\n\r\n"
               "[Sched01]\r\nName=Daily\r\nTask=C:\\Tasks\\b.buj\r\nCycles=1\r\nSteps=1\r\n\r\n",
    "tellvane": "[Config]\r\nBackupDirectory=D:\\Mail\\%date%\r\nMailProfile=default\r\nBackupCalendar=1\r\n"
                "WaitTime=5\r\nStatusWindow=2\r\nStatusOnTop=0\r\nExcludedFiles=parent.lock\r\n"
                "ExcludedTypes=tmp\r\n\r\n",
    "profiles": "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
                "Path=Profiles/abc.default\r\nDefault=1\r\n\r\n[Install4F96D1932A9F858E]\r\nDefault=Profiles/abc.default\r\n\r\n",
}

COUNT_KEYS = ("Count", "DirCount", "TaskCount", "SubCount", "BackupCount", "Cycles", "Steps")
NUMBERS = ["2147483647", "-2147483648", "2147483648", "4294967295", "99999999999999999999", "-1", "0",
           "$7FFFFFFF", "$FFFFFFFF", "0x80000000", "1e308", "-0", " 12 ", "12abc", "", "NaN", "+5", "--1"]
HUGE_COUNTS = ["2147483647", "100000000", "1000000", "-2147483648", "$7FFFFFFF"]


def lines_of(text):
    return text.split("\r\n")


def mutate_values(rng, text, huge_counts):
    out = []
    for line in lines_of(text):
        if "=" in line and not line.startswith("["):
            key, _, value = line.partition("=")
            if key in COUNT_KEYS and huge_counts:
                value = rng.choice(HUGE_COUNTS)
            elif value.strip().lstrip("-").isdigit() and rng.random() < 0.4:
                value = rng.choice(NUMBERS)
            elif rng.random() < 0.08:
                value = rng.choice(["%" * rng.randint(1, 5000), "%evar(" * 500, "%d#0%%v#-1%%w#$FF%",
                                    "%dest%%dest%%drive%%volume%", ":Missing:\\x", "\\\\?\\" + "a\\" * 200,
                                    "\"" * 100, "\u00e4\u00f6\u00fc\u20ac\U0001F600", "\ud800x"])
            line = key + "=" + value
        out.append(line)
    return "\r\n".join(out)


def encode(rng, text):
    kind = rng.choice(["ansi", "utf8", "utf8bom", "utf16le", "utf16lebom", "utf16be", "utf16bebom", "utf16odd"])
    if kind == "ansi":
        return text.encode("cp1252", "replace")
    if kind == "utf8":
        return text.encode("utf-8", "surrogatepass")
    if kind == "utf8bom":
        return b"\xef\xbb\xbf" + text.encode("utf-8", "surrogatepass")
    if kind.startswith("utf16le"):
        data = text.encode("utf-16-le", "surrogatepass")
        return (b"\xff\xfe" + data) if kind.endswith("bom") else data
    if kind.startswith("utf16be"):
        data = text.encode("utf-16-be", "surrogatepass")
        return (b"\xfe\xff" + data) if kind.endswith("bom") else data
    return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass") + b"x"


def damage(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        if not data:
            break
        what = rng.randrange(7)
        at = rng.randrange(len(data))
        if what == 0:
            data[at:at] = b"\0" * rng.choice([1, 2, 7])
        elif what == 1:
            del data[at:]
        elif what == 2:
            for mark in (b"]", b"="):
                i = data.find(mark, at)
                if i >= 0:
                    del data[i]
        elif what == 3:
            data[at] = rng.randrange(256)
        elif what == 4:
            data = data.replace(b"\r\n", rng.choice([b"\n", b"\r", b"\r\r\n", b"\0\r\n"]))
        elif what == 5:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
        else:
            data = data.replace(b"[", b"[[", 1)
    return bytes(data)


def generate(rng, index):
    kinds = sorted(SEEDS)
    # A few large inputs first: a 10 MB value, 100,000 entries, 100,000
    # sections, in several encodings.
    if index < 12:
        seed = SEEDS[kinds[index % len(kinds)]]
        if index % 3 == 0:
            text = seed + "[Big]\r\nValue=" + "v" * (10 << 20) + "\r\n"
            text = text.replace("Destination=", "Destination=" + "%date%" * 200000, 1)
        elif index % 3 == 1:
            text = seed.replace("[Config]\r\n", "[Config]\r\n" + "".join(
                "K%d=%d\r\n" % (i, i) for i in range(100000)), 1)
            text += "".join("File%03d=f%d\r\n" % (i, i) for i in range(100000))
        else:
            text = seed + "".join("[S%d]\r\nk=v\r\n" % i for i in range(100000))
        return "big%02d" % index, encode(rng, text) if index % 2 else text.encode("utf-8")
    if index % 50 == 49:
        return "binary", bytes(rng.randrange(256) for _ in range(rng.randint(0, 4096)))
    chosen = rng.sample(kinds, rng.choice([1, 1, 2, 3]))
    text = "".join(SEEDS[k] for k in chosen)
    huge = rng.random() < 0.25
    text = mutate_values(rng, text, huge)
    if rng.random() < 0.05:
        text = text.replace("[", "[" + "x" * rng.randint(1000, 100000), 1)
    data = encode(rng, text)
    if rng.random() < 0.7:
        data = damage(rng, data)
    return "-".join(chosen) + ("-hugecount" if huge else ""), data


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        name, data = generate(rng, i)
        with open(os.path.join(folder, "%05d-%s.ini" % (i, name)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
