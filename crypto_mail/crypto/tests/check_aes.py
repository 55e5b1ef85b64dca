"""Independent reader of the stream encryption and of the short-secret text,
with Python's hashlib/hmac and python3-cryptography's AES.

Usage: check_aes.py RESULT JOBS
JOBS holds one job per line:
  stream MODE PASSWORD-HEX ENCRYPTED-FILE PLAIN-FILE
      the encrypted file must decrypt with the password to the plain file
  secret KEY-HEX TEXT
      answers with the hex bytes of the secret kept in TEXT
RESULT gets one line per job: "OK [hex]" or "FAIL reason".
"""
import base64
import hashlib
import hmac
import os
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def decrypt(mode, pwd, data):
    k, s = 8 * mode + 8, 4 * mode + 4
    if len(data) < s + 12:
        raise ValueError("shorter than header and trailer")
    salt, verifier, body, code = data[:s], data[s:s + 2], data[s + 2:-10], data[-10:]
    derived = hashlib.pbkdf2_hmac("sha1", pwd, salt, 1000, 2 * k + 2)
    if derived[2 * k:] != verifier:
        raise ValueError("verifier differs")
    if hmac.new(derived[k:2 * k], body, hashlib.sha1).digest()[:10] != code:
        raise ValueError("authentication code differs")
    # Counter blocks: bytes 0-7 a little-endian number from 1, bytes 8-15 zero.
    blocks = (len(body) + 15) // 16
    counters = b"".join(i.to_bytes(8, "little") + bytes(8) for i in range(1, blocks + 1))
    enc = Cipher(algorithms.AES(derived[:k]), modes.ECB()).encryptor()
    stream = enc.update(counters) + enc.finalize()
    return bytes(a ^ b for a, b in zip(body, stream))


def secret(key, text):
    data = base64.a85decode(text)
    record = decrypt(1 if len(key) < 32 else 2 if len(key) < 48 else 3, key, data) if key else data
    if record[0] <= 32:
        n, start = record[0] * 256 + record[1], 2
    else:
        n, start = record[0] - 33, 1
    return record[start:start + n]


def job(words):
    if words[0] == "stream":
        with open(words[3], "rb") as f:
            plain = decrypt(int(words[1]), bytes.fromhex(words[2]), f.read())
        with open(words[4], "rb") as f:
            if plain != f.read():
                raise ValueError("decrypted data differs")
        return "OK"
    if words[0] == "secret":
        return "OK " + secret(bytes.fromhex(words[1]), words[2]).hex()
    raise ValueError("unknown job " + words[0])


def main():
    result, jobs = sys.argv[1], sys.argv[2]
    lines = []
    with open(jobs) as f:
        for line in f.read().splitlines():
            try:
                lines.append(job(line.split(" ")))
            except Exception as e:  # reported to the test
                lines.append("FAIL %s: %s" % (type(e).__name__, e))
    with open(result + ".tmp", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(result + ".tmp", result)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:
        with open(sys.argv[1] + ".tmp", "w") as f:
            f.write("FAIL %s: %s\n" % (type(e).__name__, e))
        os.replace(sys.argv[1] + ".tmp", sys.argv[1])
