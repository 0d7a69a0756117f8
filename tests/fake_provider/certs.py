"""Test certificates made with the openssl command line: a CA, a server certificate it signs, and
a self-signed server certificate it does not sign. All name localhost, 127.0.0.1 and ::1."""
import os
import secrets
import subprocess

SAN = "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def _key(name, cwd):
    _openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", name,
             cwd=cwd)


def make(folder, bad=False):
    """Writes the files into folder; gives their paths: ca, and cert/key of the certificate the
    server should present (the self-signed one when bad)."""
    _key("ca.key", folder)
    _openssl("req", "-x509", "-new", "-key", "ca.key", "-sha256", "-days", "3", "-subj",
             "/CN=Lumoracast Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem", cwd=folder)
    _key("server.key", folder)
    _openssl("req", "-new", "-key", "server.key", "-subj", "/CN=localhost", "-out", "server.csr",
             cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write(SAN + "\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature"
                  "\nextendedKeyUsage=serverAuth\nsubjectKeyIdentifier=hash\n"
                  "authorityKeyIdentifier=keyid,issuer\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-set_serial", "0x" + secrets.token_hex(8), "-days", "3", "-sha256", "-extfile",
             "server.ext", "-out", "server.pem", cwd=folder)
    files = {"ca": os.path.join(folder, "ca.pem"), "cert": os.path.join(folder, "server.pem"),
             "key": os.path.join(folder, "server.key")}
    if bad:
        _key("bad.key", folder)
        _openssl("req", "-x509", "-new", "-key", "bad.key", "-sha256", "-days", "3", "-subj",
                 "/CN=localhost", "-addext", SAN, "-out", "bad.pem", cwd=folder)
        files["cert"] = os.path.join(folder, "bad.pem")
        files["key"] = os.path.join(folder, "bad.key")
    return files
