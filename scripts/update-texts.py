#!/usr/bin/env python3
"""Catalogue templates of the user-visible texts, and the catalogues merged from them.

Regenerate after adding or changing texts:  scripts/update-texts.py

With --check (the ctest entry "texts") nothing is written: the texts are
extracted again into a temporary folder and compared with locale/*.pot and
the catalogues, and every catalogue goes through msgfmt --check; the check
fails naming every text that is missing.

A language ships when it has a folder locale/<lang>/ (today "de"): the
programs then show it for /lang:<lang> and on a Windows in that language, so
it must be complete. The check also fails, naming the texts and their
sources, for every text that a shipped language's catalogue leaves
untranslated or marks fuzzy (msgmerge leaves new texts untranslated; a fuzzy
translation is a guess nobody has confirmed). A language that is not ready
stays out of locale/ until every text is translated.

Extraction is xgettext's, over the sources of the folders in
RESOURCE_DOMAINS (tests left out), into one template per text domain,
locale/<domain>.pot. The domain of a text is decided here, by the call:
  _(L"..."), N_(L"...")                the default domain ("default")
  DN_(L"...")                           "dialogs"
  dgettext(D, L"...")                   D: a literal or a constant ...TextDomain
  LoadResString(L"..."), RN_(L"...")    the domain of the file's library
                                        (RESOURCE_DOMAINS; LoadResString looks
                                        in the default domain first, then in
                                        the registered library domains)
The markers are no-op macros (platform/i18n/TextMarkers.h).

Texts of forms are marked at the call, SetCaption(N_(L"Options")), rather
than collected by walking built forms with a recording translator: markers
are read without building or running anything, so templates and this check
come from the sources alone; they also cover forms that need data or
services to be built and texts set after construction, and the domain stands
beside the text. The walk remains the second check, in the tests of the
forms (UncataloguedFormTexts in platform/i18n/TextCheck.h): it finds a form
text without a marker, or with one of the wrong domain.

Every locale/<lang>/LC_MESSAGES/<domain>.po is then merged with msgmerge
(no fuzzy matching: new texts stay untranslated; translations of texts
that are gone stay as obsolete entries); a missing one is created.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCALE = os.path.join(ROOT, "locale")
DEFAULT_DOMAIN = "default"

# Folders of the sources, and the domain of their resource strings; the
# first matching entry counts. The runtime library's domain is
# RuntimeTextDomain (foundation/LangUtils.cpp), the mail component pack's
# "Indy10", the shared library's "Units"; programs use their default domain.
RESOURCE_DOMAINS = [
    ("platform/smtp", "Indy10"),
    ("platform", "rtl"),
    ("foundation", "Units"),
    ("copyengine", "Units"),
    ("crypto_mail", "Units"),
    ("scheduling", "Units"),
    ("watchdog", DEFAULT_DOMAIN),
    ("mailprofile_backup", DEFAULT_DOMAIN),
    ("starter", DEFAULT_DOMAIN),
    ("device_backup", DEFAULT_DOMAIN),
    ("planner", DEFAULT_DOMAIN),
]
# Calls and markers whose first argument is a text of a fixed domain.
MARKERS = {"_": DEFAULT_DOMAIN, "N_": DEFAULT_DOMAIN, "DN_": "dialogs"}
# Calls and markers whose first argument is a text of the file's library.
RESOURCE_CALLS = {"LoadResString", "RN_"}

HEADER = """# {title}
msgid ""
msgstr ""
"Project-Id-Version: Companions\\n"
{fields}"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
"""


def fail(message):
    sys.stderr.write("update-texts: " + message + "\n")
    sys.exit(1)


# ---- sources ----

def source_files():
    """(relative path, resource domain) of every source file, sorted."""
    files = []
    for folder, domain in RESOURCE_DOMAINS:
        top = os.path.join(ROOT, folder)
        for base, dirs, names in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d != "tests")
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    rel = os.path.relpath(os.path.join(base, name), ROOT).replace(os.sep, "/")
                    files.append((rel, domain))
    # An earlier, more special entry wins.
    seen, result = set(), []
    for rel, domain in files:
        if rel not in seen:
            seen.add(rel)
            result.append((rel, domain))
    return sorted(result)


IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
STRING_PREFIXES = {"L", "u", "U", "u8"}
RAW_PREFIXES = {"R", "LR", "uR", "UR", "u8R"}


def quoted_end(src, i):
    """Index after the quoted literal that starts at src[i]."""
    quote, j, n = src[i], i + 1, len(src)
    while j < n:
        if src[j] == "\\":
            j += 2
        elif src[j] == quote:
            return j + 1
        elif src[j] == "\n":
            return j
        else:
            j += 1
    return n


def c_literal(text):
    out = []
    for ch in text:
        if ch in "\\\"":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def tokenize(src):
    """C++ tokens as (kind, text): 'space' (comments too), 'string', 'char',
    'ident', 'number', 'punct'. Literals lose their encoding prefix, and raw
    strings become plain ones: xgettext joins adjacent literals only without
    prefixes."""
    tokens, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
            tokens.append(("space", src[i:j]))
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            tokens.append(("space", src[i:j]))
        elif c.isspace():
            j = i
            while j < n and src[j].isspace():
                j += 1
            tokens.append(("space", src[i:j]))
        elif c in "\"'":
            j = quoted_end(src, i)
            tokens.append(("string" if c == '"' else "char", src[i:j]))
        elif c.isalpha() or c == "_":
            j = IDENT.match(src, i).end()
            word = src[i:j]
            if j < n and src[j] in "\"'" and word in STRING_PREFIXES:
                i = j  # the literal follows without its prefix
                continue
            if j < n and src[j] == '"' and word in RAW_PREFIXES:
                open_paren = src.find("(", j)
                delimiter = src[j + 1:open_paren]
                close = src.find(")" + delimiter + '"', open_paren)
                if open_paren < 0 or close < 0:
                    close = n
                tokens.append(("string", c_literal(src[open_paren + 1:close])))
                i = min(n, close + len(delimiter) + 2)
                continue
            tokens.append(("ident", word))
        elif c.isdigit() or (c == "." and i + 1 < n and src[i + 1].isdigit()):
            j = i + 1
            while j < n and (src[j].isalnum() or src[j] in "_.'" or
                             (src[j] in "+-" and src[j - 1] in "eEpP")):
                j += 1
            tokens.append(("number", src[i:j]))
        else:
            j = i + 1
            tokens.append(("punct", c))
        i = j
    return tokens


def significant(tokens, start):
    """Index of the first token at or after start that is not space."""
    while start < len(tokens) and tokens[start][0] == "space":
        start += 1
    return start


def domain_constants(files):
    """Constants that name a text domain: NameTextDomain[] = L"domain"."""
    pattern = re.compile(r'\b(\w*TextDomain)\s*\[\s*\]\s*=\s*L?"([A-Za-z0-9_]+)"')
    constants = {}
    for rel, _ in files:
        with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
            constants.update(pattern.findall(f.read()))
    return constants


def literal_domain(token, constants):
    kind, text = token
    if kind == "string" and re.fullmatch(r'"[A-Za-z0-9_]+"', text):
        return text[1:-1]
    if kind == "ident":
        return constants.get(text)
    return None


def rewrite(src, resource_domain, constants, problems, rel):
    """The source with every call and marker that carries a text renamed to
    X__<domain> (text in argument 1) or XD__<domain> (dgettext, argument 2),
    so that one xgettext keyword per domain finds it."""
    tokens = tokenize(src)
    out = []
    for index, (kind, text) in enumerate(tokens):
        if kind == "ident":
            after = significant(tokens, index + 1)
            if after < len(tokens) and tokens[after] == ("punct", "("):
                if text in MARKERS:
                    text = "X__" + MARKERS[text]
                elif text in RESOURCE_CALLS:
                    text = "X__" + resource_domain
                elif text == "dgettext":
                    first = significant(tokens, after + 1)
                    comma = significant(tokens, first + 1)
                    second = significant(tokens, comma + 1)
                    domain = literal_domain(tokens[first], constants) if first < len(tokens) else None
                    if domain and comma < len(tokens) and tokens[comma] == ("punct", ","):
                        text = "XD__" + domain
                    elif second < len(tokens) and tokens[second][0] == "string":
                        line = "".join(t for _, t in tokens[:index]).count("\n") + 1
                        problems.append("%s:%d: dgettext with a domain that is neither a literal "
                                        "nor a ...TextDomain constant" % (rel, line))
        out.append(text)
    return "".join(out)


# ---- catalogue files ----

def po_unquote(line):
    line = line.strip()
    return line[1:-1] if len(line) >= 2 and line[0] == '"' and line[-1] == '"' else ""


def read_entries(path):
    """Entries of a .po or .pot file as {key: (references, translated, fuzzy)},
    the header and obsolete entries left out; key = (msgctxt, msgid,
    msgid_plural), each in its escaped form. An entry is translated when
    every msgstr (each plural form) is non-empty."""
    entries = {}
    fields, refs, flags, current = {}, [], [], None

    def finish():
        if "msgid" in fields and (fields["msgid"] or "msgctxt" in fields):
            key = (fields.get("msgctxt"), fields["msgid"], fields.get("msgid_plural"))
            translations = [v for k, v in fields.items() if k.startswith("msgstr")]
            entries[key] = (refs, bool(translations) and all(translations), "fuzzy" in flags)
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                finish()
                fields, refs, flags, current = {}, [], [], None
            elif line.startswith("#:"):
                refs = refs + line[2:].split()
            elif line.startswith("#,"):
                flags = flags + [flag.strip() for flag in line[2:].split(",")]
            elif line.startswith("#"):
                continue
            elif line.startswith('"'):
                if current:
                    fields[current] += po_unquote(line)
            else:
                word, _, rest = line.partition(" ")
                current = word if word in ("msgctxt", "msgid", "msgid_plural") or \
                    re.fullmatch(r"msgstr(\[\d+\])?", word) else None
                if current:
                    fields[current] = po_unquote(rest)
    finish()
    return entries


def read_catalogue(path):
    """Entries of a .po or .pot file as {key: references} (see read_entries)."""
    return {key: refs for key, (refs, _, _) in read_entries(path).items()}


def describe(key, refs=()):
    ctxt, msgid, plural = key
    text = '"%s"' % msgid
    if plural is not None:
        text += ' / "%s"' % plural
    if ctxt is not None:
        text = '[%s] %s' % (ctxt, text)
    if refs:
        text += "  (" + ", ".join(sorted(set(refs))) + ")"
    return text


# ---- extraction ----

def run(args, **kw):
    try:
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                universal_newlines=True, **kw)
    except FileNotFoundError:
        fail("%s is missing (Debian package gettext, installed by scripts/packages.sh)" % args[0])
    # Texts of Windows hold "\r\n" on purpose.
    errors = [l for l in result.stderr.splitlines()
              if "should not contain the '\\r' escape sequence" not in l]
    if result.returncode != 0:
        fail("%s failed:\n%s" % (args[0], "\n".join(errors)))
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
    return result.stdout


def extract(work):
    """Writes the templates into work/<domain>.pot; returns their domains."""
    files = source_files()
    constants = domain_constants(files)
    problems, domains = [], set(MARKERS.values()) | {d for _, d in RESOURCE_DOMAINS}
    tree = os.path.join(work, "sources")
    for rel, resource_domain in files:
        with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
            code = rewrite(f.read(), resource_domain, constants, problems, rel)
        domains.update(re.findall(r"\bXD?__([A-Za-z0-9_]+)\b", code))
        path = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(code)
    if problems:
        fail("\n".join(problems))
    listing = os.path.join(work, "files")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(rel for rel, _ in files) + "\n")
    produced = []
    for domain in sorted(domains):
        raw = os.path.join(work, domain + ".raw")
        run(["xgettext", "--language=C++", "--from-code=UTF-8", "--add-location=file",
             "--package-name=Companions", "-k", "-kX__" + domain, "-kXD__" + domain + ":2",
             "--files-from=" + listing, "--output=" + raw], cwd=tree)
        if not os.path.exists(raw):
            continue  # no texts in this domain
        with open(raw, encoding="utf-8") as f:
            body = f.read()
        # The header of our own (xgettext's has a date and placeholders).
        body = body[body.index("\n\n", body.index('msgid ""')) + 1:]
        title = 'Template of the text domain "%s", made by scripts/update-texts.py.' % domain
        with open(os.path.join(work, domain + ".pot"), "w", encoding="utf-8") as f:
            f.write(HEADER.format(title=title, fields="") + body)
        produced.append(domain)
    return produced


def languages():
    """The shipped languages: every folder locale/<lang>/."""
    if not os.path.isdir(LOCALE):
        return []
    return sorted(d for d in os.listdir(LOCALE) if os.path.isdir(os.path.join(LOCALE, d)))


def catalogue_path(language, domain):
    return os.path.join(LOCALE, language, "LC_MESSAGES", domain + ".po")


def committed_templates():
    if not os.path.isdir(LOCALE):
        return []
    return sorted(n[:-4] for n in os.listdir(LOCALE) if n.endswith(".pot"))


def update(work):
    domains = extract(work)
    os.makedirs(LOCALE, exist_ok=True)
    for domain in domains:
        with open(os.path.join(work, domain + ".pot"), encoding="utf-8") as f:
            text = f.read()
        target = os.path.join(LOCALE, domain + ".pot")
        if not os.path.exists(target) or open(target, encoding="utf-8").read() != text:
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
            print("update-texts: wrote locale/%s.pot (%d texts)" % (domain, len(read_catalogue(target))))
    for domain in committed_templates():
        if domain not in domains:
            os.remove(os.path.join(LOCALE, domain + ".pot"))
            print("update-texts: removed locale/%s.pot (no texts)" % domain)
    for language in languages():
        for domain in domains:
            template = os.path.join(LOCALE, domain + ".pot")
            po = catalogue_path(language, domain)
            if not os.path.exists(po):
                os.makedirs(os.path.dirname(po), exist_ok=True)
                with open(template, encoding="utf-8") as f:
                    body = f.read().split("\n\n", 1)[1]
                title = 'Texts of the text domain "%s" in the language "%s".' % (domain, language)
                fields = "".join('"%s: %s\\n"\n' % (name, value) for name, value in (
                    ("PO-Revision-Date", ""), ("Last-Translator", ""), ("Language-Team", ""),
                    ("Language", language)))
                with open(po, "w", encoding="utf-8") as f:
                    f.write(HEADER.format(title=title, fields=fields) + "\n" + body)
                print("update-texts: created %s" % os.path.relpath(po, ROOT))
            run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-fuzzy-matching",
                 po, template])
    return 0


def check(work):
    failures, untranslated = [], []
    domains = extract(work)
    committed = committed_templates()
    for domain in domains:
        extracted = read_catalogue(os.path.join(work, domain + ".pot"))
        if domain not in committed:
            failures.append("locale/%s.pot is missing; its texts:\n  %s" % (
                domain, "\n  ".join(describe(k, r) for k, r in extracted.items())))
            continue
        template = read_catalogue(os.path.join(LOCALE, domain + ".pot"))
        missing = [describe(k, r) for k, r in extracted.items() if k not in template]
        gone = [describe(k) for k in template if k not in extracted]
        if missing:
            failures.append("locale/%s.pot lacks %d text(s) of the sources:\n  %s" % (
                domain, len(missing), "\n  ".join(missing)))
        if gone:
            failures.append("locale/%s.pot holds %d text(s) no longer in the sources:\n  %s" % (
                domain, len(gone), "\n  ".join(gone)))
    for domain in committed:
        if domain not in domains:
            failures.append("locale/%s.pot: no source has texts of this domain any more" % domain)
    for language in languages():
        for domain in domains:
            po = catalogue_path(language, domain)
            rel = os.path.relpath(po, ROOT)
            if not os.path.exists(po):
                failures.append("%s is missing" % rel)
                continue
            entries = read_entries(po)
            missing = [describe(k) for k in read_catalogue(os.path.join(work, domain + ".pot"))
                       if k not in entries]
            if missing:
                failures.append("%s is not merged with the template; it lacks:\n  %s" % (
                    rel, "\n  ".join(missing)))
            empty = [describe(k, r) for k, (r, translated, fuzzy) in entries.items()
                     if not translated and not fuzzy]
            fuzzy = [describe(k, r) for k, (r, _, is_fuzzy) in entries.items() if is_fuzzy]
            if empty:
                untranslated.append("%s leaves %d text(s) untranslated:\n  %s" % (
                    rel, len(empty), "\n  ".join(empty)))
            if fuzzy:
                untranslated.append("%s has %d fuzzy text(s), not yet confirmed:\n  %s" % (
                    rel, len(fuzzy), "\n  ".join(fuzzy)))
    for language in languages():
        folder = os.path.join(LOCALE, language, "LC_MESSAGES")
        if not os.path.isdir(folder):
            continue  # each of its catalogues is reported missing above
        for name in sorted(os.listdir(folder)):
            if name.endswith(".po"):
                path = os.path.join(folder, name)
                result = subprocess.run(["msgfmt", "--check", "--output-file=" + os.devnull, path],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        universal_newlines=True)
                if result.returncode != 0:
                    failures.append("msgfmt --check %s:\n%s" % (
                        os.path.relpath(path, ROOT), result.stdout.rstrip()))
    if failures or untranslated:
        sys.stderr.write("\n".join(failures + untranslated) + "\n")
        if failures:
            sys.stderr.write("update-texts: the catalogues are out of date; run scripts/update-texts.py\n")
        if untranslated:
            sys.stderr.write("update-texts: a shipped language (a folder locale/<lang>/) must translate "
                             "every text; translate the texts above in its catalogues\n")
        return 1
    print("update-texts: %d templates and their catalogues hold every text of the sources" % len(domains))
    return 0


def main():
    args = sys.argv[1:]
    if args not in ([], ["--check"]):
        sys.stderr.write("usage: scripts/update-texts.py [--check]\n")
        return 2
    with tempfile.TemporaryDirectory(prefix="update-texts-") as work:
        return check(work) if args else update(work)


if __name__ == "__main__":
    sys.exit(main())
