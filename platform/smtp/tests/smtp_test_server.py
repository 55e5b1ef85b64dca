#!/usr/bin/python3
"""SMTP server on 127.0.0.1 for the mail tests (Debian's python3-aiosmtpd).

  smtp_test_server.py start DIR PROFILE...   make certificates, start the
                                             server in the background, wait
                                             until it listens
  smtp_test_server.py stop DIR               stop it

Every profile (one per test executable) gets its own certificate authority,
so that each executable can add its authority to the Windows root store and
remove it again without disturbing the others, and three ports:
  <profile>.plain     no TLS; AUTH without TLS
  <profile>.starttls  STARTTLS offered; AUTH only after it
  <profile>.implicit  TLS from the first byte; asks for a client certificate
The port "untrusted" speaks TLS with a certificate of an authority that no
test trusts. Server certificates name 127.0.0.1 only (no host name).
The plain ports are also the servers without STARTTLS (a client that asks
for TLS if available goes on in clear there).

Misbehaving servers, one port each, for the bounds of the client:
  trickle   a greeting that never ends ("220-" lines), one byte every
            TRICKLE_DELAY seconds: every read gets data in time, the
            reply never completes
  endless   a greeting of "220-" lines without end, as fast as the
            client takes them

AUTH: LOGIN and PLAIN built in, CRAM-MD5 and CRAM-SHA1 added here; the one
account is in USERS. An EHLO name "auth-<MECH>" makes the server offer only
that mechanism ("auth-none": none). Recipients containing "reject" are
refused with 550.

DIR receives: ports ("name=port" lines), <profile>-ca.der, untrusted-ca.pem,
client-ca.pem, client.crt, client.key (encrypted with client.key.password)
and, in mail/, one summary per message, named after the envelope sender:
"key=value" lines (values escaped: backslash, \\n, \\r), made with Python's
email package, so the tests see what a real reader makes of the message.

The server watches the process that started it (ctest) and ends when that
is gone, so it never outlives a test run, even one that was killed.
"""
import asyncio
import datetime
import email
import email.policy
import hashlib
import hmac
import os
import secrets
import shutil
import signal
import ssl
import subprocess
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

USERS = {"alice": "Wönderland-42"}
TRICKLE_DELAY = 0.2
KEY_PASSWORD = "client key secret"
MAX_LIFETIME = 2 * 3600


# ---- certificates ----

def _name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def _make_cert(subject, key, issuer_name, issuer_key, ca, ip=None, client=False):
    now = datetime.datetime.now(datetime.timezone.utc)
    b = (x509.CertificateBuilder()
         .subject_name(_name(subject)).issuer_name(issuer_name)
         .public_key(key.public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(now - datetime.timedelta(days=1))
         .not_valid_after(now + datetime.timedelta(days=7))
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        b = b.add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                          key_encipherment=False, data_encipherment=False,
                                          key_agreement=False, key_cert_sign=True, crl_sign=True,
                                          encipher_only=False, decipher_only=False), critical=True)
    if ip:
        import ipaddress
        b = b.add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address(ip))]),
                            critical=False)
        b = b.add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
    if client:
        b = b.add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.CLIENT_AUTH]), critical=False)
    return b.sign(issuer_key, hashes.SHA256())


def _pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def _key_pem(key, password=None):
    enc = (serialization.BestAvailableEncryption(password.encode()) if password
           else serialization.NoEncryption())
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, enc)


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def _authority(cn):
    key = ec.generate_private_key(ec.SECP256R1())
    return key, _make_cert(cn, key, _name(cn), key, ca=True)


def _server_files(state, stem, ca_key, ca_cert):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = _make_cert("127.0.0.1", key, ca_cert.subject, ca_key, ca=False, ip="127.0.0.1")
    _write(os.path.join(state, stem + ".crt"), _pem(cert) + _pem(ca_cert))
    _write(os.path.join(state, stem + ".key"), _key_pem(key))


def make_certificates(state, profiles):
    tag = secrets.token_hex(4)
    for p in profiles:
        ca_key, ca = _authority("SMTP test CA %s %s" % (p, tag))
        _write(os.path.join(state, p + "-ca.der"), ca.public_bytes(serialization.Encoding.DER))
        _server_files(state, p + "-server", ca_key, ca)
    ca_key, ca = _authority("SMTP untrusted CA %s" % tag)
    _write(os.path.join(state, "untrusted-ca.pem"), _pem(ca))
    _server_files(state, "untrusted-server", ca_key, ca)
    ca_key, ca = _authority("SMTP client CA %s" % tag)
    _write(os.path.join(state, "client-ca.pem"), _pem(ca))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = _make_cert("SMTP test client", key, ca.subject, ca_key, ca=False, client=True)
    _write(os.path.join(state, "client.crt"), _pem(cert))
    _write(os.path.join(state, "client.key"), _key_pem(key, KEY_PASSWORD))
    _write(os.path.join(state, "client.key.password"), KEY_PASSWORD.encode())


# ---- the server ----

def _escape(value):
    return str(value).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")


def _safe_name(address):
    return "".join(c if c.isalnum() or c in "@._+-" else "_" for c in address) or "_empty"


def _tls_object(server):
    if server.transport is None:
        return None
    return server.transport.get_extra_info("ssl_object")


class Handler:
    def __init__(self, state):
        self.mail_dir = os.path.join(state, "mail")
        os.makedirs(self.mail_dir, exist_ok=True)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if hostname.lower().startswith("auth-"):
            wanted = hostname[5:].upper()
            out = []
            for r in responses:
                if r[4:].startswith("AUTH "):
                    if wanted == "NONE":
                        continue
                    r = r[:4] + "AUTH " + wanted
                out.append(r)
            responses = out
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "reject" in address.lower():
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        lines = []

        def put(key, value):
            lines.append("%s=%s" % (key, _escape(value)))

        tls = _tls_object(server)
        put("mail_from", envelope.mail_from)
        for r in envelope.rcpt_tos:
            put("rcpt", r)
        put("mail_options", " ".join(envelope.mail_options))
        put("ehlo", session.host_name)
        put("tls", tls.version() if tls else "")
        peer = tls.getpeercert() if tls else None
        cn = ""
        if peer:
            for rdn in peer.get("subject", ()):
                for k, v in rdn:
                    if k == "commonName":
                        cn = v
        put("client_cert", cn)
        put("auth_mechanism", getattr(session, "auth_mechanism", ""))
        login = getattr(session.auth_data, "login", None) or b""
        put("auth_login", login.decode("utf-8", "replace"))
        raw = envelope.original_content
        put("raw", raw.decode("utf-8", "replace"))
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        for k, v in msg.items():
            put("header." + k.lower(), v)
        defects = list(msg.defects)
        for i, part in enumerate(msg.walk()):
            defects += part.defects
            pre = "part.%d." % i
            put(pre + "type", part.get_content_type())
            put(pre + "charset", part.get_content_charset() or "")
            put(pre + "cte", part.get("Content-Transfer-Encoding", ""))
            put(pre + "disposition", part.get_content_disposition() or "")
            put(pre + "filename", part.get_filename() or "")
            if not part.is_multipart():
                data = part.get_payload(decode=True) or b""
                put(pre + "hex", data.hex())
                if part.get_content_maintype() == "text":
                    put(pre + "text", data.replace(b"\r\n", b"\n").decode(
                        part.get_content_charset() or "ascii", "replace"))
        put("defects", len(defects))
        name = os.path.join(self.mail_dir, _safe_name(envelope.mail_from))
        with open(name + ".tmp", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        os.replace(name + ".tmp", name + ".txt")
        return "250 OK: queued"


def _authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and
          USERS.get(auth_data.login.decode("utf-8", "replace")) == auth_data.password.decode("utf-8", "replace"))
    if ok:
        session.auth_mechanism = mechanism
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class AuthHandler(Handler):
    async def auth_CRAM__MD5(self, server, args):
        return await self._cram(server, args, "CRAM-MD5", hashlib.md5)

    async def auth_CRAM__SHA1(self, server, args):
        return await self._cram(server, args, "CRAM-SHA1", hashlib.sha1)

    async def _cram(self, server, args, name, digest):
        if len(args) > 1:
            await server.push("501 5.5.2 No initial response allowed")
            return AuthResult(success=False, handled=True)
        challenge = ("<%s.%d@127.0.0.1>" % (secrets.token_hex(8), time.time_ns())).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        try:
            user, answer = response.decode().rsplit(" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False)
        password = USERS.get(user)
        if password is None:
            return AuthResult(success=False, handled=False)
        expected = hmac.new(password.encode(), challenge, digest).hexdigest()
        if not hmac.compare_digest(expected, answer):
            return AuthResult(success=False, handled=False)
        server.session.auth_mechanism = name
        return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))


async def _trickle(reader, writer):
    try:
        while True:
            for b in b"220-slow greeting\r\n":
                writer.write(bytes([b]))
                await writer.drain()
                await asyncio.sleep(TRICKLE_DELAY)
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def _endless(reader, writer):
    line = b"220-" + b"x" * 70 + b"\r\n"
    try:
        while True:
            writer.write(line * 100)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


def _server_context(state, stem, ask_client=False):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(state, stem + ".crt"), os.path.join(state, stem + ".key"))
    if ask_client:
        ctx.verify_mode = ssl.CERT_OPTIONAL
        ctx.load_verify_locations(os.path.join(state, "client-ca.pem"))
    return ctx


async def serve(state, watch_pid, profiles):
    loop = asyncio.get_running_loop()
    handler = AuthHandler(state)
    ports = {}

    async def listen(name, ssl_ctx=None, **kw):
        def factory():
            return SMTP(handler, hostname="smtp.test", authenticator=_authenticator, loop=loop, **kw)
        srv = await loop.create_server(factory, "127.0.0.1", 0, ssl=ssl_ctx)
        ports[name] = srv.sockets[0].getsockname()[1]
        return srv

    servers = []
    for p in profiles:
        servers.append(await listen(p + ".plain", auth_require_tls=False))
        servers.append(await listen(p + ".starttls", tls_context=_server_context(state, p + "-server"),
                                    auth_require_tls=True))
        servers.append(await listen(p + ".implicit", _server_context(state, p + "-server", ask_client=True),
                                    auth_require_tls=False))
    servers.append(await listen("untrusted", _server_context(state, "untrusted-server"), auth_require_tls=False))
    for name, serve_one in (("trickle", _trickle), ("endless", _endless)):
        srv = await asyncio.start_server(serve_one, "127.0.0.1", 0)
        ports[name] = srv.sockets[0].getsockname()[1]
        servers.append(srv)

    tmp = os.path.join(state, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("".join("%s=%d\n" % kv for kv in sorted(ports.items())))
    os.replace(tmp, os.path.join(state, "ports"))

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    started = time.monotonic()
    while not stop.is_set():
        if not _running(watch_pid):
            break
        if time.monotonic() - started > MAX_LIFETIME:
            break
        try:
            await asyncio.wait_for(stop.wait(), 0.5)
        except asyncio.TimeoutError:
            pass
    for s in servers:
        s.close()


def _running(pid):
    """The process exists and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def _pid_alive(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(__file__).encode() in f.read()
    except OSError:
        return False


def stop(state):
    pid_file = os.path.join(state, "server.pid")
    try:
        pid = int(open(pid_file).read())
    except (OSError, ValueError):
        return 0
    if _pid_alive(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not _pid_alive(pid):
                break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
    os.remove(pid_file)
    return 0


def start(state, profiles):
    stop(state)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    make_certificates(state, profiles)
    log = open(os.path.join(state, "server.log"), "wb")
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state, str(os.getppid())] + profiles,
                             stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    _write(os.path.join(state, "server.pid"), str(child.pid).encode())
    for _ in range(400):
        if os.path.exists(os.path.join(state, "ports")):
            print(open(os.path.join(state, "ports")).read(), end="")
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    print("the SMTP test server did not start; its log:", file=sys.stderr)
    print(open(os.path.join(state, "server.log")).read(), file=sys.stderr)
    stop(state)
    return 1


def main():
    cmd, state = sys.argv[1], os.path.abspath(sys.argv[2])
    if cmd == "start":
        return start(state, sys.argv[3:])
    if cmd == "stop":
        return stop(state)
    if cmd == "serve":
        asyncio.run(serve(state, int(sys.argv[3]), sys.argv[4:]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
