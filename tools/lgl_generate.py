#!/usr/bin/env python3
"""Turns the description of the script's `gl` table into C++ and a reference.

    lgl_generate.py TABLE --wrappers OUT.cpp --cases OUT.inc --reference OUT.md

TABLE is Orvane/lgl/gl_table.txt (its head explains the format). The
wrappers are the 236 Lua functions with their registration and enum tables;
the cases are the test cases every function must pass (argument counts,
one wrong value for every parameter, missing entry points); the reference
is docs/gl.md. Any inconsistency in the table stops the build.
"""

import argparse
import re
import sys
import textwrap

FUNCTION_COUNT = 236
ENUM_COUNT = 498
ALIAS_COUNT = 24
SECTION_COUNTS = {
    "Without enum names": 136,
    "Bit masks and enum results": 8,
    "With enum names": 76,
    "Typed data": 16,
}
NOT_FOUND = 0xFFFFFFFF
MAX_NAME_COUNT = 1048576  # the runtime's kMaxNameCount

HELP = "(gotta write help)"


class TableError(Exception):
    pass


# ---------------------------------------------------------------------------
# Parameter kinds: how a wrapper checks one, what the reference calls it,
# a Lua value that passes and one that fails with the message it raises.


class Kind:
    def __init__(self, word, valid, wrong, message):
        self.word = word
        self.valid = valid
        self.wrong = wrong
        self.message = message  # (fn, label, param) -> expected error text


def mismatch(fn, label, _param):
    return "Parameter type mismatch in %s for parameter %s" % (fn, label)


def non_integer(fn, label, _param):
    return "Non-integer in %s for parameter %s: 1.5" % (fn, label)


def unknown_enum(fn, label, _param):
    return "Unknown enum in %s for parameter %s: NOPE" % (fn, label)


def out_of_bounds(fn, label, _param):
    return "ID out of bounds in %s for parameter %s" % (fn, label)


def table_size(fn, label, param):
    return "Table size error in %s for parameter %s - Expected %d, got 1" % (
        fn, label, param.table_length)


def name_count(fn, label, _param):
    return "Count out of range in %s for parameter %s - Expected 0 to %d, got -1" % (
        fn, label, MAX_NAME_COUNT)


def unknown_alignment(fn, _label, param):
    return "Unknown alignment in %s for parameter %s: NOPE" % (fn, param.role)


KINDS = {
    "N": Kind("number", "1", "{}", mismatch),
    "Nd": Kind("number", "1", "{}", mismatch),
    "I": Kind("integer", "1", "1.5", non_integer),
    "I+1": Kind("integer", "1", "1.5", non_integer),
    "C": Kind("count", "1", "-1", name_count),
    "B": Kind("boolean", "true", "1", mismatch),
    "S": Kind("string", "'a'", "{}", mismatch),
    "E": Kind("enum name", "'TEXTURE_2D'", "'NOPE'", unknown_enum),
    "M": Kind("bit names", "'COLOR_BUFFER_BIT'", "'NOPE'", unknown_enum),
    "U": Kind("texture unit", "1", "0", out_of_bounds),
    "Uc": Kind("texture unit", "1", "0", out_of_bounds),
    "P": Kind("clip plane", "1", "0", out_of_bounds),
    "Lf": Kind("{numbers}", "{}", "5", mismatch),
    "Lu": Kind("{numbers}", "{}", "5", mismatch),
    "SL": Kind("{strings}", "{}", "5", mismatch),
    "F": Kind("format", "'RGBA8'", "{}", mismatch),
    "Y": Kind("type name", "'FLOAT'", "'NOPE'", unknown_enum),
    "D": Kind("{data}", "{}", "5", mismatch),
    "BT": Kind("type name", "'FLOAT'", "'NOPE'", unknown_alignment),
}
TABLE_KIND = re.compile(r"^T(\d+)([fdb])$")
TABLE_ELEMENTS = {"f": "GLfloat", "d": "GLdouble", "b": "GLubyte"}

BODIES = {
    "none", "number", "boolean", "enum", "string", "out_int", "out_int_enum", "out_float",
    "out_float4_first", "out_float16", "out_double4_ids", "gen_ids",
    "attached", "log", "active", "array_element", "draw_arrays", "draw_elements",
    "draw_range_elements", "keep", "pixels", "buffer_data", "buffer_sub_data", "stipple",
    "read_stipple",
}
RESULT_WORDS = {
    "number": "number", "boolean": "boolean", "enum": "enum name", "string": "string or nil",
    "out_int": "number", "out_int_enum": "enum name", "out_float": "number",
    "out_float4_first": "number", "out_float16": "{16 numbers}",
    "out_double4_ids": "{4 numbers}", "read_stipple": "{128 numbers}",
    "gen_ids": "{names}", "attached": "{names}", "log": "string",
    "active": "number, enum name, string",
}
NOTES = {"client", "list", "checked", "vertex", "vertex0", "nobegin", "compiled", "transfer",
         "readbuffer"}
# The vertex and attribute calls a list takes, by entry point: what they set
# (lgl::Attribute), and where the texture unit or attribute index comes from.
ATTRIBUTES = {}
for n in (2, 3, 4):
    ATTRIBUTES["glVertex%df" % n] = ("kVertex", None)
for n in (3, 4):
    ATTRIBUTES["glColor%df" % n] = ("kColor", None)
for n in (1, 2, 3, 4):
    ATTRIBUTES["glTexCoord%df" % n] = ("kTexCoord", None)
    ATTRIBUTES["glMultiTexCoord%df" % n] = ("kTexCoord", "unit")
    ATTRIBUTES["glVertexAttrib%df" % n] = ("kGeneric", "index")
ATTRIBUTES.update({
    "glSecondaryColor3f": ("kSecondaryColor", None),
    "glNormal3f": ("kNormal", None),
    "glFogCoordf": ("kFogCoord", None),
    "glEdgeFlag": ("kEdgeFlag", None),
    "glIndexi": ("kIndex", None),
})
# The vertex calls whose vertex depends on state gl does not follow: an
# evaluator map may or may not be enabled. A list runs them as they are.
EVALUATORS = {"glEvalCoord1f", "glEvalCoord2f", "glEvalPoint1", "glEvalPoint2"}
# Bodies that make a list take their call themselves.
SELF_RECORDING = {"stipple"}
# Entry points gl makes through a function of its own that goes around a
# fault of the driver's, now and in a list alike.
STAND_INS = {"glPopAttrib": "PopAttribWhole", "glCopyPixels": "CopyPixelsWithin"}
# Where OpenGL tells which array each client-array entry point was given.
POINTER_NAMES = {
    "glVertexPointer": "GL_VERTEX_ARRAY_POINTER",
    "glColorPointer": "GL_COLOR_ARRAY_POINTER",
    "glTexCoordPointer": "GL_TEXTURE_COORD_ARRAY_POINTER",
}


class Param:
    def __init__(self, text, position):
        match = re.match(r"^([A-Za-z0-9+]+)(@[A-Za-z0-9_]+)?(:[A-Za-z0-9_]+)?$", text)
        if not match:
            raise TableError("bad parameter %r" % text)
        self.token = match.group(1)
        self.position = position
        self.label = match.group(2)[1:] if match.group(2) else "param%d" % position
        self.role = match.group(3)[1:] if match.group(3) else None
        table = TABLE_KIND.match(self.token)
        if table:
            self.table_length = int(table.group(1))
            self.table_element = TABLE_ELEMENTS[table.group(2)]
            self.kind = Kind("{%d numbers}" % self.table_length,
                             "{%s}" % ", ".join(["0"] * self.table_length), "{1}", table_size)
            if self.table_length == 1:
                raise TableError("a fixed table of one cannot be told from a wrong one")
        elif self.token in KINDS:
            self.kind = KINDS[self.token]
        else:
            raise TableError("unknown parameter kind %r" % self.token)


class Entry:
    def __init__(self, text):
        self.loader = text.endswith("*")
        self.name = text.rstrip("*")
        if not re.match(r"^gl[A-Z][A-Za-z0-9]*$", self.name):
            raise TableError("bad entry point %r" % text)


class Function:
    def __init__(self, name, section, group):
        self.name = name
        self.section = section
        self.group = group
        self.params = []
        self.entries = []
        self.body = "none"
        self.body_arg = None
        self.notes = []
        self.twins = None  # names, for an overload

    @property
    def display(self):
        return "gl." + self.name

    def check(self):
        if self.twins is not None:
            return
        if not self.entries:
            raise TableError("%s has no entry point" % self.name)
        if self.body not in BODIES:
            raise TableError("%s: unknown body %r" % (self.name, self.body))
        for note in self.notes:
            if note not in NOTES:
                raise TableError("%s: unknown note %r" % (self.name, note))
        tokens = [p.token for p in self.params]
        for i, token in enumerate(tokens):
            if token in ("Y", "BT") and (i + 1 >= len(tokens) or tokens[i + 1] != "D"):
                raise TableError("%s: %s must be followed by D" % (self.name, token))
            if token == "D" and (i == 0 or tokens[i - 1] not in ("Y", "BT")):
                raise TableError("%s: D must follow Y or BT" % self.name)
        two_entries = {"attached", "log", "active"}
        if (len(self.entries) == 2) != (self.body in two_entries):
            raise TableError("%s: wrong number of entry points for %s" % (self.name, self.body))


def parse(path):
    functions, enums = [], []
    section = group = None
    description = {}
    in_enums = False
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.startswith("#"):
                continue
            try:
                if line == "[enums]":
                    in_enums = True
                elif in_enums:
                    enums.append(parse_enum(line))
                elif line.startswith("== "):
                    group = line[3:].strip()
                    description[(section, group)] = []
                elif line.startswith("= "):
                    section = line[2:].strip()
                    group = None
                elif line.startswith("|"):
                    description[(section, group)].append(line[1:].strip())
                else:
                    if section is None or group is None:
                        raise TableError("a function outside a group")
                    functions.append(parse_function(line, section, group))
            except TableError as error:
                raise TableError("%s: %s" % (where, error))
    return functions, enums, description


def parse_enum(line):
    fields = line.split()
    if len(fields) not in (2, 3) or (len(fields) == 3 and fields[2] != "alias"):
        raise TableError("bad enum line %r" % line)
    if not re.match(r"^[A-Z0-9_x]+$", fields[0]):
        raise TableError("bad enum name %r" % fields[0])
    return fields[0], int(fields[1], 16), len(fields) == 3


def parse_function(line, section, group):
    fields = line.split()
    function = Function(fields[0], section, group)
    rest = fields[1:]
    if rest and rest[0] == "=":
        function.twins = rest[1:]
        if len(function.twins) < 2:
            raise TableError("an overload needs two twins")
        return function
    i = 0
    while i < len(rest) and not rest[i].startswith("gl"):
        if rest[i] != "-":
            function.params.append(Param(rest[i], len(function.params) + 1))
        i += 1
    if i == len(rest):
        raise TableError("no entry point")
    function.entries = [Entry(e) for e in rest[i].split("+")]
    i += 1
    while i < len(rest):
        if rest[i] == "->":
            body = rest[i + 1]
            function.body, _, arg = body.partition(":")
            function.body_arg = arg or None
            i += 2
        elif rest[i].startswith("!"):
            function.notes.append(rest[i][1:])
            i += 1
        else:
            raise TableError("unexpected %r" % rest[i])
    function.check()
    return function


def validate(functions, enums):
    names = [f.name for f in functions]
    if len(names) != FUNCTION_COUNT:
        raise TableError("%d functions, not %d" % (len(names), FUNCTION_COUNT))
    if len(set(names)) != len(names):
        raise TableError("a function is listed twice")
    for section, count in SECTION_COUNTS.items():
        got = sum(1 for f in functions if f.section == section)
        if got != count:
            raise TableError("section %r has %d functions, not %d" % (section, got, count))
    by_name = {f.name: f for f in functions}
    for f in functions:
        if f.twins is None:
            continue
        counts = []
        for twin in f.twins:
            if twin not in by_name or by_name[twin].twins is not None:
                raise TableError("%s: %s is no plain function" % (f.name, twin))
            counts.append(len(by_name[twin].params))
        if counts != sorted(set(counts)):
            raise TableError("%s: twins must take distinct, rising counts" % f.name)

    enum_names = [e[0] for e in enums]
    if len(enum_names) != ENUM_COUNT:
        raise TableError("%d enum names, not %d" % (len(enum_names), ENUM_COUNT))
    if enum_names != sorted(enum_names) or len(set(enum_names)) != len(enum_names):
        raise TableError("enum names must be distinct and in ASCII order")
    if sum(1 for e in enums if e[2]) != ALIAS_COUNT:
        raise TableError("not %d alias-only names" % ALIAS_COUNT)
    values = [e[1] for e in enums if not e[2]]
    if len(set(values)) != len(values):
        raise TableError("two names that are not alias-only share a value")
    if NOT_FOUND in values:
        raise TableError("only an alias-only name may have the value 0xFFFFFFFF")
    return by_name


# ---------------------------------------------------------------------------
# Wrappers


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Branch:
    """One plain function's code, as its own wrapper or as an overload's branch."""

    def __init__(self, function):
        self.f = function
        self.lines = []
        self.args = []

    def emit(self, text):
        self.lines.append(text)

    def convert(self):
        params = self.f.params
        i = 0
        while i < len(params):
            p = params[i]
            var = "a%d" % p.position
            at = "L, %d, kFn, %s" % (p.position, c_string(p.label))
            token = p.token
            if token in ("N", "Nd"):
                ctype = "GLdouble" if token == "Nd" else "GLfloat"
                self.emit("const %s %s = ToNumber(%s);" % (ctype, var, at))
                self.args.append(var)
            elif token in ("I", "I+1"):
                self.emit("const GLint %s = ToInteger(%s);" % (var, at))
                self.args.append("PlusOne(%s)" % var if token == "I+1" else var)
            elif token == "C":
                self.emit("const GLint %s = ToNameCount(%s);" % (var, at))
                self.args.append(var)
            else:
                simple = {"B": ("GLboolean", "ToBoolean"), "S": ("char* const", "ToString"),
                          "E": ("GLenum", "ToEnum"), "M": ("GLbitfield", "ToBits"),
                          "U": ("GLenum", "ToTextureUnit"),
                          "Uc": ("GLenum", "ToTextureCoordUnit"), "P": ("GLenum", "ToClipPlane"),
                          "F": ("GLint", "ToInternalFormat")}
                if token in simple:
                    ctype, check = simple[token]
                    self.emit("const %s %s = %s(%s);" % (ctype, var, check, at))
                    self.args.append(var)
                elif token.startswith("T"):
                    self.emit("Array<%s> %s = ToFixedTable<%s>(L, %d, %d, kFn, %s);" % (
                        p.table_element, var, p.table_element, p.position, p.table_length,
                        c_string(p.label)))
                    self.args.append("%s.get()" % var)
                elif token in ("Lf", "Lu"):
                    ctype = "GLfloat" if token == "Lf" else "GLuint"
                    self.emit("Array<%s> %s = ToNumberTable<%s>(%s);" % (
                        ctype, var, ctype, at))
                    self.args += ["%s.count()" % var, "%s.get()" % var]
                elif token == "SL":
                    self.emit("const StringTable %s = ToStringTable(%s);" % (var, at))
                    self.args += ["%s.count()" % var, "%s.texts()" % var, "%s.lengths()" % var]
                elif token == "Y":
                    data = params[i + 1]
                    self.emit("TypedData %s = ToTypedData(L, %d, %s, %d, %s, kFn);" % (
                        var, p.position, c_string(p.label), data.position, c_string(data.label)))
                    self.args += ["%s.type" % var, "%s.data()" % var]
                    i += 1
                elif token == "BT":
                    data = params[i + 1]
                    self.emit("TypedData %s = ToBufferElements(L, %d, %s, %s, %d, %s, kFn);" % (
                        var, p.position, c_string(p.label), c_string(p.role), data.position,
                        c_string(data.label)))
                    self.args += [var]
                    i += 1
                else:
                    raise TableError("no conversion for %s" % token)
            i += 1

    def role(self, name):
        for p in self.f.params:
            if p.role == name:
                return "a%d" % p.position
        return None

    def typed(self):
        for p in self.f.params:
            if p.token in ("Y", "BT"):
                return "a%d" % p.position, self.f.params[p.position]  # the data parameter
        raise TableError("%s has no typed data" % self.f.name)

    def record(self, entry):
        """The statement that puts the call into the list being recorded."""
        f = self.f
        body = f.body
        if entry in ATTRIBUTES:
            attribute, source = ATTRIBUTES[entry]
            args = list(self.args)
            slot = "0"
            if source == "unit":
                slot, args = "%s - GL_TEXTURE0" % args[0], args[1:]
            elif source == "index":
                slot, args = "GLuint(%s)" % args[0], args[1:]
            values = ["GLfloat(%s)" % a for a in args] + ["0", "0", "0", "1"][len(args):]
            return "RecordAttribute(Attribute::%s, %s, %s);" % (attribute, slot, ", ".join(values))
        if body == "draw_arrays":
            return "RecordDrawArrays(L, kFn, %s, %s, %s, %s);" % (
                c_string(f.params[2].label), self.args[0], self.role("first"), self.role("count"))
        if body == "draw_elements":
            typed, data = self.typed()
            return "RecordDrawElements(L, kFn, %s, %s, %s, GLint(%s.count()));" % (
                c_string(data.label), self.args[0], typed, typed)
        if body == "draw_range_elements":
            typed, data = self.typed()
            return "RecordDrawRangeElements(L, kFn, %s, %s, %s, %s, %s, %s);" % (
                c_string(data.label), self.args[0], self.role("start"), self.role("end"),
                self.role("count"), typed)
        if body == "array_element":
            return "RecordArrayElement(L, kFn, \"param1\", %s);" % self.args[0]
        # Any other call runs as it is when the list runs: its arrays go with it.
        kept = []
        call_args = ", ".join(self.args)
        for p in f.params:
            if p.token.startswith("T") or p.token in ("Lf", "Lu", "Y"):
                var = "a%d" % p.position
                kept.append("k%d = Keep(std::move(%s))" % (p.position, var))
                call_args = re.sub(r"\b%s\." % var, "k%d->" % p.position, call_args)
        capture = ", ".join(["="] + kept)
        lines = []
        if "readbuffer" in f.notes:
            lines.append("if (CopiesFromNoReadBuffer(%d, %s, %s)) return RaiseError(GL_INVALID_OPERATION);"
                         % (1 if entry.endswith("1D") else 2, self.args[0], self.args[2]))
        if "transfer" in f.notes:
            lines.append("const UndoPixelTransfer undo;")
        lines.append("%s(%s);" % (entry, call_args))
        recorder = "RecordUnpacked" if body == "pixels" else (
            "RecordVertexCall" if entry in EVALUATORS else "RecordCall")
        return "%s([%s] { %s });" % (recorder, capture, " ".join(lines))

    def generate(self):
        f = self.f
        self.convert()
        loader = [e.name for e in f.entries if e.loader]
        if loader:
            self.emit("if (%s) NotAvailable(L, kFn);" % " || ".join("!" + e for e in loader))
        entry = STAND_INS.get(f.entries[-1].name, f.entries[-1].name)
        call = "%s(%s)" % (entry, ", ".join(self.args))
        if "list" in f.notes or "checked" in f.notes:
            # gl's own check wraps the entry point: it calls it itself.
            call = "%sChecked(%s)" % (f.name, ", ".join(["L", "kFn"] + self.args))
        body, arg = f.body, f.body_arg
        # What the call reads of the script's memory is checked wherever it
        # runs: a list takes it now. A vertex outside Begin is refused first.
        if body == "array_element":
            self.emit("if (!ListRecordsOnly()) CheckVertex(L, kFn);")
            self.emit("CheckArrayElement(L, kFn, \"param1\", %s);" % self.args[0])
        elif body == "draw_arrays":
            first, count = self.f.params[1], self.f.params[2]
            self.emit("CheckDrawArrays(L, kFn, %s, %s, %s, %s);" % (
                c_string(first.label), c_string(count.label), self.role("first"),
                self.role("count")))
        elif body == "draw_elements":
            typed, data = self.typed()
            self.emit("CheckDrawElements(L, kFn, %s, %s, %s.count());" % (
                c_string(data.label), typed, typed))
        elif body == "draw_range_elements":
            typed, data = self.typed()
            count = [p for p in f.params if p.role == "count"][0]
            self.emit("CheckDrawRangeElements(L, kFn, %s, %s, %s, %s, %s, %s);" % (
                c_string(count.label), c_string(data.label), typed, self.role("start"),
                self.role("end"), self.role("count")))
        elif body == "pixels":
            typed, data = self.typed()
            dimensions = 3 if self.role("depth") else 2 if self.role("height") else 1
            self.emit("CheckPixels(L, kFn, %s, %s, %s, %s, %s, %s, %d);" % (
                c_string(data.label), typed, self.role("format"), self.role("width"),
                self.role("height") or "1", self.role("depth") or "1", dimensions))
        records = "compiled" in f.notes and body not in SELF_RECORDING
        if records:
            record = self.record(entry)
            # OpenGL runs an image of a proxy target at once.
            taken = "ListTakesImage(%s)" % self.args[0] if entry.startswith("glTexImage") else None
            only = "ListRecordsOnly()" + (" && " + taken if taken else "")
            self.emit("if (%s) {" % only)
            self.emit("  " + record)
            self.emit("  return 0;")
            self.emit("}")
        if "vertex" in f.notes and body != "array_element":
            self.emit("CheckVertex(L, kFn);")
        if "vertex0" in f.notes:
            self.emit("if (%s == 0) CheckVertex(L, kFn);" % self.args[0])
        if "nobegin" in f.notes:
            self.emit("CheckOutsideBegin(L, kFn);")
        if "readbuffer" in f.notes:
            self.emit("CheckReadBuffer(L, kFn, %d, %s, %s);" % (
                1 if entry.endswith("1D") else 2, self.args[0], self.args[2]))
        vertexlike = entry in ATTRIBUTES or entry in EVALUATORS or body == "array_element"
        if records and not vertexlike:
            # Compiled and run at once inside a Begin of the list's, OpenGL
            # refuses the call now and when the list runs.
            refused = "ListRecording() && %sRefusedInsideRecordedBegin()" % (
                taken + " && " if taken else "")
            self.emit("if (%s) return 0;" % refused)
        if "transfer" in f.notes:
            self.emit("const UndoPixelTransfer undo;")
        if body in ("none", "array_element", "draw_arrays", "draw_range_elements", "pixels"):
            self.emit("%s;" % call)
        elif body == "draw_elements":
            typed, _ = self.typed()
            self.emit("%s(%s, %s.count(), %s.type, %s.data());" % (
                entry, self.args[0], typed, typed, typed))
        elif body == "number":
            self.emit("lua_pushnumber(L, static_cast<GLint>(%s));" % call)
        elif body == "boolean":
            self.emit("lua_pushboolean(L, %s != 0);" % call)
        elif body == "enum":
            self.emit("lua_pushstring(L, EnumToName(%s));" % call)
        elif body == "string":
            self.emit("PushGlString(L, %s);" % call)
        elif body.startswith("out_"):
            ctype, count, push = {
                "out_int": ("GLint", 1, "lua_pushnumber(L, out[0]);"),
                "out_int_enum": ("GLint", 1,
                                 "lua_pushstring(L, EnumToName(static_cast<GLenum>(out[0])));"),
                "out_float": ("GLfloat", 1, "lua_pushnumber(L, out[0]);"),
                "out_float4_first": ("GLfloat", 4, "lua_pushnumber(L, out[0]);"),
                "out_float16": ("GLfloat", 16, "PushIdTable(L, out, 16);"),
                "out_double4_ids": ("GLdouble", 4, "PushIdTable(L, out, 4);"),
            }[body]
            self.emit("%s out[%d] = {};" % (ctype, count))
            self.emit("%s(%s);" % (entry, ", ".join(self.args + ["out"])))
            self.emit(push)
        elif body == "gen_ids":
            self.emit("return GenNames(L, %s, %s);" % (entry, self.args[0]))
            return
        elif body == "attached":
            self.emit("return GetAttachedShaders(L, %s, %s, %s);" % (
                f.entries[0].name, entry, self.args[0]))
            return
        elif body == "log":
            self.emit("return GetObjectText(L, %s, GL_%s, %s, %s);" % (
                f.entries[0].name, arg, entry, self.args[0]))
            return
        elif body == "active":
            self.emit("return GetActiveVariable(L, %s, GL_%s, %s, %s, %s);" % (
                f.entries[0].name, arg, entry, self.args[0], self.args[1]))
            return
        elif body == "keep":
            typed, data = self.typed()
            pointer = POINTER_NAMES[entry]
            self.emit("KeepClientArray(L, kFn, %s, %s, %s, %s, std::move(%s));" % (
                c_string(data.label), entry, pointer, self.role("size"), typed))
        elif body == "stipple":
            self.emit("SetStipple(L, kFn, %s, %s);" % (c_string(f.params[0].label), self.args[0]))
        elif body == "read_stipple":
            self.emit("GLubyte out[128] = {};")
            self.emit("ReadStipple(L, kFn, out);")
            self.emit("PushIdTable(L, out, 128);")
        elif body == "buffer_data":
            data = self.args[1]
            self.emit("%s(%s, %s.bytes(), %s.data(), %s);" % (
                entry, self.args[0], data, data, self.args[2]))
        elif body == "buffer_sub_data":
            index, data = self.args[1], self.args[2]
            self.emit("%s(%s, BufferOffset(%s, %s), %s.bytes(), %s.data());" % (
                entry, self.args[0], index, data, data, data))
        else:
            raise TableError("no body %s" % body)
        if "client" in f.notes:
            self.emit("AfterClientStateChange();")
        if records:
            self.emit("if (ListRecording()%s) %s" % (" && " + taken if taken else "", record))
        results = 1 if body in RESULT_WORDS else 0
        self.emit("return %d;" % results)


def branches(function, by_name):
    """The plain functions a call may run: the function itself, or an overload's twins."""
    return [by_name[t] for t in function.twins] if function.twins else [function]


def signature(function, by_name):
    """The Lua calls of a function, as the reference shows them."""
    twins = branches(function, by_name)
    calls = []
    for twin in twins:
        words = [p.kind.word for p in twin.params]
        call = "gl.%s(%s)" % (function.name, ", ".join(words))
        if twin.body in RESULT_WORDS:
            call += " → " + RESULT_WORDS[twin.body]
        calls.append(call)
    return calls


def generate_wrappers(functions, enums, by_name, source):
    out = []
    emit = out.append
    emit("// Generated by tools/lgl_generate.py from %s. Do not edit." % source)
    emit("#include <GL/glew.h>")
    emit("#include <lua.hpp>")
    emit("")
    emit("#include <type_traits>")
    emit("#include <utility>")
    emit("")
    emit('#include "Orvane/lgl/lgl_arrays.h"')
    emit('#include "Orvane/lgl/lgl_driver.h"')
    emit('#include "Orvane/lgl/lgl_enums.h"')
    emit('#include "Orvane/lgl/lgl_frame.h"')
    emit('#include "Orvane/lgl/lgl_generated.h"')
    emit('#include "Orvane/lgl/lgl_lists.h"')
    emit('#include "Orvane/lgl/lgl_objects.h"')
    emit('#include "Orvane/lgl/lgl_pixels.h"')
    emit('#include "Orvane/lgl/lgl_queries.h"')
    emit('#include "Orvane/lgl/lgl_tables.h"')
    emit('#include "Wexel/OpenGl.h"')
    emit("")
    emit("namespace {")
    emit("")
    emit("using namespace lgl;")
    emit("")
    # The table says which entry points come from the loader: the headers agree.
    seen = set()
    for f in functions:
        for e in f.entries:
            if e.name in seen:
                continue
            seen.add(e.name)
            if e.loader:
                emit("static_assert(std::is_pointer_v<decltype(%s)>);" % e.name)
            else:
                emit("static_assert(std::is_function_v<decltype(%s)>);" % e.name)
    emit("")
    for f in functions:
        for call in signature(f, by_name):
            emit("// %s" % call)
        emit("int Gl%s(lua_State* L) {" % f.name)
        emit("  static constexpr const char* kFn = %s;" % c_string(f.display))
        emit("  GlForeignCall();")
        if f.twins is None:
            branch = Branch(f)
            branch.generate()
            emit("  CheckCount(L, %d, kFn);" % len(f.params))
            for line in branch.lines:
                emit("  " + line)
        else:
            emit("  switch (lua_gettop(L)) {")
            for twin_name in f.twins:
                twin = by_name[twin_name]
                branch = Branch(twin)
                branch.generate()
                emit("    case %d: {" % len(twin.params))
                for line in branch.lines:
                    emit("      " + line)
                emit("    }")
            emit("    default:")
            emit("      CountError(L, kFn);")
            emit("  }")
        emit("}")
        emit("")
    emit("const luaL_Reg kFunctions[] = {")
    for f in sorted(functions, key=lambda f: f.name.encode()):
        emit("    {%s, Gl%s}," % (c_string(f.name), f.name))
    emit("    {nullptr, nullptr},")
    emit("};")
    emit("")
    emit("const EnumEntry kEnums[] = {")
    for name, value, alias in enums:
        emit("    {%s, 0x%08Xu, %s}," % (c_string(name), value, "true" if alias else "false"))
    emit("};")
    emit("")
    emit("}  // namespace")
    emit("")
    emit("const luaL_Reg* lgl::GeneratedFunctions() { return kFunctions; }")
    emit("")
    emit("const lgl::EnumEntry* lgl::GeneratedEnums(int* count) {")
    emit("  *count = static_cast<int>(sizeof kEnums / sizeof kEnums[0]);")
    emit("  return kEnums;")
    emit("}")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# Test cases


def lua_call(name, values):
    return "gl.%s(%s)" % (name, ", ".join(values))


def generate_cases(functions, enums, by_name, source):
    out = []
    emit = out.append
    emit("// Generated by tools/lgl_generate.py from %s. Do not edit." % source)
    emit("// Included by the gl binding's tests, which define the case types.")
    emit("")
    emit("const char* const kFunctionNames[] = {")
    for f in sorted(functions, key=lambda f: f.name.encode()):
        emit("    %s," % c_string(f.name))
    emit("};")
    emit("")
    emit("// A call with one argument too many: the function's count message.")
    emit("const CallCase kCountCases[] = {")
    for f in functions:
        twins = branches(f, by_name)
        count = max(len(t.params) for t in twins) + 1
        call = lua_call(f.name, ["1"] * count)
        message = "Incorrect number of parameters in %s. Got %d" % (f.display, count)
        emit("    {%s, %s}," % (c_string(call), c_string(HELP + message)))
    emit("};")
    emit("")
    emit("// One wrong value in every parameter of every function, the others right.")
    emit("const CallCase kParameterCases[] = {")
    for f in functions:
        twins = branches(f, by_name)
        for twin in twins:
            for p in twin.params:
                values = [q.kind.valid for q in twin.params]
                values[p.position - 1] = p.kind.wrong
                message = p.kind.message(f.display, p.label, p)
                emit("    {%s, %s}," % (c_string(lua_call(f.name, values)),
                                        c_string(HELP + message)))
    emit("};")
    emit("")
    emit("// A right call with one loader entry point missing.")
    emit("const MissingEntryCase kMissingEntryCases[] = {")
    for f in functions:
        twins = branches(f, by_name)
        for twin in twins:
            for e in twin.entries:
                if not e.loader:
                    continue
                call = lua_call(f.name, [q.kind.valid for q in twin.params])
                message = "%s is not available on this OpenGL driver" % f.display
                emit("    {%s, %s," % (c_string(call), c_string(HELP + message)))
                emit("     [](const std::function<void()>& call) { Missing gone(%s); call(); }}," %
                     e.name)
    emit("};")
    emit("")
    emit("// Every enum name with its value, and the header's value beside it.")
    emit("const EnumCase kEnumCases[] = {")
    for name, value, alias in enums:
        emit("    {%s, 0x%08Xu, %s, GL_%s}," % (
            c_string(name), value, "true" if alias else "false", name))
    emit("};")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# Reference


def generate_reference(functions, enums, by_name, description):
    out = []
    emit = out.append
    emit("# The `gl` table")
    emit("")
    emit("Generated from `Orvane/lgl/gl_table.txt` by `tools/lgl_generate.py`; a test checks that")
    emit("this file is what the table gives, so edit the table and copy the build's `gl.md` here.")
    emit("")
    emit("Scripts draw through the global table `gl`: %d functions, each a checked wrapper of" %
         len(functions))
    emit("one OpenGL entry point (or, for an overload, of one chosen by the number of arguments).")
    emit("Names carry no `gl` prefix (`gl.Vertex`), and OpenGL constants are strings: the")
    emit("constant's name without `GL_` (`\"TEXTURE_2D\"`). A wrong call raises a Lua error that")
    emit("names the function and the parameter, for example")
    emit("`(gotta write help)Parameter type mismatch in gl.Vertex for parameter param2`.")
    emit("")
    emit("Parameter kinds:")
    emit("")
    emit("- *number*: a number, or a string that reads as one; passed as a single-precision float.")
    emit("- *integer*: a whole number from -2147483648 to 2147483647.")
    emit("- *boolean*: `true` or `false` only.")
    emit("- *string*: a string (a number is turned into its text).")
    emit("- *enum name*: one of the names at the end of this page. Any of them passes, whatever")
    emit("  the function takes: `gl.Enable(\"DEPTH\")` raises nothing, and OpenGL refuses it")
    emit("  instead, leaving `\"INVALID_ENUM\"` for `gl.GetError()`.")
    emit("- *bit names*: enum names separated by single spaces, ORed together.")
    emit("- *texture unit*, *clip plane*: counted from 1.")
    emit("- *count*: a whole number from 0 to %d." % MAX_NAME_COUNT)
    emit("- *format*: an integer or an enum name.")
    emit("- *type name*: the enum name of the data's element type, such as `\"FLOAT\"`.")
    emit("- `{...}`: a Lua table of numbers (or strings), read from index 1 to its length.")
    emit("")
    emit("Entry points marked \\* are beyond OpenGL 1.1; where the driver lacks one, the call")
    emit("raises `gl.Name is not available on this OpenGL driver`.")
    emit("")
    emit("Mesa has the entry points of the imaging subset but not the subset: `ColorTable`,")
    emit("`ColorSubTable`, the convolution filters, `Histogram`, `Minmax` and the calls that copy,")
    emit("reset or set them return, do nothing and leave `INVALID_OPERATION` for `gl.GetError()`;")
    emit("`GetColorTableParameter` gives 0.")
    for section in SECTION_COUNTS:
        emit("")
        emit("## %s" % section)
        groups = []
        for f in functions:
            if f.section == section and f.group not in groups:
                groups.append(f.group)
        for group in groups:
            emit("")
            emit("### %s" % group)
            emit("")
            text = description.get((section, group), [])
            if text:
                emit(textwrap.fill(" ".join(text), width=100))
                emit("")
            emit("| Call | Entry point |")
            emit("|---|---|")
            for f in functions:
                if f.section != section or f.group != group:
                    continue
                twins = branches(f, by_name)
                for call, twin in zip(signature(f, by_name), twins):
                    entries = " + ".join(e.name + ("\\*" if e.loader else "") for e in twin.entries)
                    emit("| `%s` | %s |" % (call, entries))
    emit("")
    emit("## Enum names")
    emit("")
    emit("Values come back as these names too (`gl.GetError()` gives `\"NO_ERROR\"`); the names in")
    emit("italics are never given back, as another name shares their value. A value without a")
    emit("name comes back as `LGL_ENUM_ERROR_` and the value in decimal. OpenGL names missing")
    emit("here cannot be given, among them the texture wraps `REPEAT` (OpenGL's default) and")
    emit("`CLAMP_TO_EDGE`: of the wraps only `CLAMP` can be set, and then not undone.")
    emit("")
    names = ", ".join(("*%s*" if alias else "%s") % name for name, _value, alias in enums) + "."
    emit(textwrap.fill(names, width=100, break_long_words=False, break_on_hyphens=False))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table")
    parser.add_argument("--wrappers")
    parser.add_argument("--cases")
    parser.add_argument("--reference")
    parser.add_argument("--source-name", default="Orvane/lgl/gl_table.txt")
    options = parser.parse_args()
    try:
        functions, enums, description = parse(options.table)
        by_name = validate(functions, enums)
        outputs = {
            options.wrappers: lambda: generate_wrappers(functions, enums, by_name,
                                                        options.source_name),
            options.cases: lambda: generate_cases(functions, enums, by_name, options.source_name),
            options.reference: lambda: generate_reference(functions, enums, by_name, description),
        }
        for path, make in outputs.items():
            if path:
                text = make()
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
    except TableError as error:
        print("lgl_generate.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
