"""Outside readers of the copy engine's output files.

Usage: check_outputs.py RESULT JOBS
JOBS holds one job per line, fields separated by tabs:
  gzip FILE SOURCE          gzip -t and zcat; the data equal SOURCE
  gzipcrypt FILE SOURCE PWD an encrypted gzip member (flag 0x20, subfield
                            "XK"): decrypted, inflated and equal to SOURCE
  zip FILE SOURCE NAME      unzip -t, zipinfo -v, 7z t and Python's zipfile;
                            one entry NAME whose data equal SOURCE
  zipaes FILE SOURCE PWD    7z t with the password; 7z x equals SOURCE
  crypt FILE SOURCE PWD     the "XKE" container decrypts to SOURCE
  zip64 FILE SIZE           Python's zipfile reads SIZE zero bytes with a
                            good CRC, and 7z t accepts the archive
  zipinfo FILE              Python's zipfile: "name|size|csize|flags|attr|date"
PWD is the password in hex. RESULT gets one line per job: "OK [text]" or
"FAIL reason".
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "crypto_mail", "crypto", "tests"))
from check_aes import decrypt  # noqa: E402  (the independent AES reader)


def run(args, want_output=False):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if r.returncode != 0:
        raise ValueError("%s exit %d: %s" % (args[0], r.returncode,
                                             (r.stderr or r.stdout)[-300:].decode("utf-8", "replace")))
    return r.stdout if want_output else None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def same(data, source):
    if data != read(source):
        raise ValueError("data differ (%d bytes read)" % len(data))


def gzip_job(path, source):
    run(["gzip", "-t", path])
    same(run(["zcat", path], True), source)


def gzipcrypt_job(path, source, pwd):
    data = read(path)
    if data[:3] != b"\x1f\x8b\x08" or not data[3] & 0x20:
        raise ValueError("no encrypted gzip member")
    flags, pos = data[3], 10
    xlen = struct.unpack_from("<H", data, pos)[0]
    extra, pos = data[pos + 2:pos + 2 + xlen], pos + 2 + xlen
    fields, i = {}, 0
    while i + 4 <= len(extra):
        sid, slen = extra[i:i + 2], struct.unpack_from("<H", extra, i + 2)[0]
        fields[sid], i = extra[i + 4:i + 4 + slen], i + 4 + slen
    csize, usize = struct.unpack("<QQ", fields[b"\x01\x00"])
    mode = struct.unpack("<H", fields[b"XK"])[0]
    if flags & 0x08:
        pos = data.index(b"\x00", pos) + 1
    body, trailer = data[pos:pos + csize], data[pos + csize:]
    if len(trailer) != 8:
        raise ValueError("trailer of %d bytes" % len(trailer))
    plain = zlib.decompress(decrypt(mode, bytes.fromhex(pwd), body), -15)
    if len(plain) != usize or struct.unpack("<I", trailer[4:])[0] != usize % 2**32:
        raise ValueError("sizes differ")
    same(plain, source)


def zip_job(path, source, name):
    run(["unzip", "-t", path])
    run(["zipinfo", "-v", path])
    run(["7z", "t", path])
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        if names != [name]:
            raise ValueError("entries %r" % names)
        if z.testzip() is not None:
            raise ValueError("testzip failed")
        same(z.read(name), source)


def zipaes_job(path, source, pwd):
    p = "-p" + bytes.fromhex(pwd).decode("latin-1")
    run(["7z", "t", p, path])
    same(run(["7z", "x", "-so", p, path], True), source)


def crypt_job(path, source, pwd):
    data = read(path)
    if data[:3] != b"XKE" or data[3] & ~0x19 != 0x42 or not data[3] & 1:
        raise ValueError("no container header")
    same(decrypt((data[3] >> 3) & 3, bytes.fromhex(pwd), data[10:]), source)


def zip64_job(path, size):
    size = int(size)
    with zipfile.ZipFile(path) as z:
        info = z.infolist()[0]
        if info.file_size != size:
            raise ValueError("size %d" % info.file_size)
        total = 0
        with z.open(info) as f:  # the CRC is checked at the end
            while True:
                chunk = f.read(1 << 24)
                if not chunk:
                    break
                if chunk.count(0) != len(chunk):
                    raise ValueError("data not zero")
                total += len(chunk)
        if total != size:
            raise ValueError("read %d bytes" % total)
    run(["7z", "t", path])


def zipinfo_job(path):
    with zipfile.ZipFile(path) as z:
        i = z.infolist()[0]
        return "%s|%d|%d|%d|%d|%04d-%02d-%02d %02d:%02d:%02d" % (
            (i.filename, i.file_size, i.compress_size, i.flag_bits, i.external_attr) + i.date_time)


def job(words):
    kind, args = words[0], words[1:]
    handler = {"gzip": gzip_job, "gzipcrypt": gzipcrypt_job, "zip": zip_job, "zipaes": zipaes_job,
               "crypt": crypt_job, "zip64": zip64_job, "zipinfo": zipinfo_job}[kind]
    text = handler(*args)
    return "OK" if text is None else "OK " + text


def main():
    result, jobs = sys.argv[1], sys.argv[2]
    lines = []
    with open(jobs, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line:
                continue
            try:
                lines.append(job(line.split("\t")))
            except Exception as e:  # reported to the test
                lines.append(("FAIL %s: %s" % (type(e).__name__, e)).replace("\n", " "))
    with open(result + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(result + ".tmp", result)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:
        with open(sys.argv[1] + ".tmp", "w") as f:
            f.write("FAIL %s: %s\n" % (type(e).__name__, e))
        os.replace(sys.argv[1] + ".tmp", sys.argv[1])
