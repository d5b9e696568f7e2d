#!/usr/bin/python3
"""The SMTP peer of the mail tests: aiosmtpd on 127.0.0.1, started by a test on a free port.

Prints the port on its first line, then serves until stdin closes. Each accepted message is
decoded with Python's email package and written to OUT/NNNN.json (envelope, SIZE, the login
mechanism, TLS, decoded headers and parts, the raw message in base64).

  --out DIR            where the messages go (nothing is kept without it)
  --tls-cert DIR       serve TLS with DIR/server.pem and DIR/server.key (made with --make-certs)
  --implicit           TLS from the first byte (else STARTTLS is offered)
  --auth USER:PASS     require AUTH (CRAM-MD5 and LOGIN offered, PLAIN too unless --no-plain)
  --no-cram            do not offer CRAM-MD5
  --refuse ADDRESS     answer RCPT TO of this address with 550 (repeatable)
  --drop-in-data       a server that closes the connection in the middle of DATA
  --make-certs DIR     write a test CA and a server certificate for 127.0.0.1 into DIR and exit
"""
import argparse
import asyncio
import base64
import email
import email.policy
import hmac
import json
import os
import secrets
import socket
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Solvenda Test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
        "-out", "server.csr")
    with open(os.path.join(folder, "san.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "san.cnf", "-out", "server.pem")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def decode(envelope, session, mechanism, tls):
    raw = envelope.original_content
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "transfer_encoding": part.get("Content-Transfer-Encoding"),
            "disposition": part.get_content_disposition(),
            "filename": part.get_filename(),
            "text": part.get_content() if part.get_content_maintype() == "text" and not part.get_filename() else None,
            "bytes": base64.b64encode(payload).decode(),
        })
    headers = {}
    for name in ("Date", "From", "To", "Cc", "Subject", "Message-ID", "Return-Path", "X-Mailer", "MIME-Version"):
        value = msg.get(name)
        headers[name] = None if value is None else str(value)
    return {
        "mail_from": envelope.mail_from,
        "rcpt_tos": envelope.rcpt_tos,
        "mail_options": envelope.mail_options,
        "size": len(raw),
        "auth": mechanism,
        "tls": tls,
        "header_names": [k for k, _ in msg.raw_items()],
        "headers": headers,
        "parts": parts,
        "raw": base64.b64encode(raw).decode(),
    }


class Handler:
    def __init__(self, args, user, password):
        self.args = args
        self.user = user
        self.password = password
        self.count = 0
        self.mechanisms = {}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.args.out:
            tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
            record = decode(envelope, session, self.mechanisms.get(id(session)), tls)
            path = os.path.join(self.args.out, "%04d.json" % self.count)
            with open(path + ".tmp", "w") as f:
                json.dump(record, f)
            os.rename(path + ".tmp", path)
        return "250 Message accepted for delivery"

    def authenticate(self, server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login.decode() == self.user and \
            data.password.decode() == self.password
        if ok:
            self.mechanisms[id(session)] = mechanism
        return AuthResult(success=ok)

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s@solvenda.test>" % secrets.token_hex(8)).encode()
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes) or b" " not in response:
            return AuthResult(success=False, handled=False)
        user, digest = response.decode().rsplit(" ", 1)
        expected = hmac.new(self.password.encode(), challenge, "md5").hexdigest()
        ok = user == self.user and hmac.compare_digest(digest, expected)
        if ok:
            self.mechanisms[id(server.session)] = "CRAM-MD5"
        return AuthResult(success=ok, handled=False)


async def drop_in_data(reader, writer):
    writer.write(b"220 drop.test ESMTP\r\n")
    await writer.drain()
    while True:
        line = await reader.readline()
        if not line:
            break
        command = line[:4].upper()
        if command in (b"EHLO", b"HELO"):
            writer.write(b"250-drop.test\r\n250 SIZE 100000\r\n")
        elif command == b"DATA":
            writer.write(b"354 go ahead\r\n")
            await writer.drain()
            await reader.read(200)
            break
        elif command == b"QUIT":
            writer.write(b"221 bye\r\n")
            await writer.drain()
            break
        else:
            writer.write(b"250 OK\r\n")
        await writer.drain()
    writer.close()


def serve_dropping(port):
    async def main():
        server = await asyncio.start_server(drop_in_data, "127.0.0.1", port)
        print(port, flush=True)
        async with server:
            await server.serve_forever()
    threading.Thread(target=lambda: asyncio.run(main()), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--tls-cert")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--auth")
    parser.add_argument("--no-cram", action="store_true")
    parser.add_argument("--no-plain", action="store_true")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--drop-in-data", action="store_true")
    parser.add_argument("--make-certs")
    args = parser.parse_args()
    if args.make_certs:
        make_certs(args.make_certs)
        return
    if args.out:
        os.makedirs(args.out, exist_ok=True)
    port = free_port()
    if args.drop_in_data:
        serve_dropping(port)
        sys.stdin.read()
        return
    user, password = (args.auth.split(":", 1) if args.auth else ("", ""))
    handler = Handler(args, user, password)
    if args.no_cram:
        del Handler.auth_CRAM__MD5
    context = None
    if args.tls_cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(args.tls_cert, "server.pem"), os.path.join(args.tls_cert, "server.key"))
    smtp = {"auth_require_tls": False, "data_size_limit": 10_000_000}
    if args.auth:
        smtp.update(authenticator=handler.authenticate, auth_required=True)
        if args.no_plain:
            smtp["auth_exclude_mechanism"] = ["PLAIN"]
    if context and not args.implicit:
        smtp["tls_context"] = context
    controller = Controller(handler, hostname="127.0.0.1", port=port,
                            ssl_context=context if args.implicit else None,
                            server_hostname="127.0.0.1", **smtp)
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
