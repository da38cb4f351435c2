// LINKOBJECT compiles as a user runs them: where the object goes, what the
// target line says, and every refusal of the statement with its text.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/subprocess.h"
#include "link/elf_view.h"

namespace {

namespace fs = std::filesystem;

// Keeps the directory next to the result, so that a test can look for the files the compiler did
// or did not write.
struct Compile {
  std::string dir;
  qeltest::RunResult run;
};

// Compiles the source as t.e in a fresh directory, which is also the working directory, so output
// without a DESTDIR lands there and cannot mix with that of another case. The arguments are taken
// by value because the source name and IGNORECACHE are put in front of them.
Compile compile(const std::string& source, std::vector<std::string> args) {
  Compile c;
  c.dir = qeltest::makeTempDir("link_object_compile");
  qeltest::writeFile(c.dir + "/t.e", source);
  args.insert(args.begin(), {"t", "IGNORECACHE"});
  c.run = qeltest::runProgram(QEL_BINARY, args, c.dir);
  return c;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::string s = qeltest::readFile(path);
  // Iterators cannot become bytes of an initializer list, so these braces select the range
  // constructor, which converts each char to uint8_t.
  return {s.begin(), s.end()};
}

// Checks the object's name and place, and that the compile succeeds in silence.
TEST(LinkObjectCompile, ObjectIsNamedAfterTheSourceOrTheModuleName) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
  } cases[] = {
      {{}, "t.o"},
      {{"MODNAME=thing"}, "thing.o"},
      {{"MODNAME=thing.m"}, "thing.m.o"},  // MODNAME always gets ".m" appended
      {{"DESTDIR=out"}, "out/t.o"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"MORPHOS", "QUIET"});
    std::string dir = qeltest::makeTempDir("link_object_compile");
    // The directory has to exist before the compiler starts, because a missing destination is a
    // write error, as the last test shows. That is why this test does its own setup instead of
    // calling compile().
    fs::create_directory(dir + "/out");
    qeltest::writeFile(dir + "/t.e", "LINKOBJECT\nEXPORT PROC f() IS 1\n");
    // With the source name in front, the DESTDIR case runs as: t IGNORECACHE DESTDIR=out MORPHOS
    // QUIET.
    args.insert(args.begin(), {"t", "IGNORECACHE"});
    qeltest::RunResult r = qeltest::runProgram(QEL_BINARY, args, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(fs::exists(dir + "/" + k.file));
    std::vector<uint8_t> image = bytesOf(dir + "/" + k.file);
    // The type field follows the 16 identification bytes of the ELF header and is read as a
    // big-endian halfword.
    EXPECT_EQ(linktest::be16At(image, 16), 1u);  // ET_REL
    // A LINKOBJECT compile must leave neither a module nor an executable named after the source.
    EXPECT_FALSE(fs::exists(dir + "/t.m"));
    EXPECT_FALSE(fs::exists(dir + "/t"));
  }
}

// The code ends in the module's initialisation routine and the end word;
// a source without code gets neither.
TEST(LinkObjectCompile, EndWordOnlyBehindCode) {
  for (bool code : {true, false}) {
    Compile c = compile(code ? "LINKOBJECT\nEXPORT PROC f() IS 1\n" : "LINKOBJECT\n", {"AMIGAOS4", "QUIET"});
    ASSERT_EQ(c.run.status, 0) << c.run.out;
    std::vector<uint8_t> image = bytesOf(c.dir + "/t.o");
    linktest::ElfView elf(image);
    const linktest::ElfSection& text = elf.section(".text");
    if (!code) {
      EXPECT_EQ(text.size, 0u);
      continue;
    }
    // The end word takes four bytes and a PowerPC instruction another four, so eight is the least
    // that code and end word can fill. The check also keeps the subtraction below from going under
    // zero.
    ASSERT_GE(text.size, 8u);
    // Reads the last four bytes of the section: with offset 52 and size 40, that is the word at
    // 88.
    EXPECT_EQ(linktest::be32At(image, text.offset + text.size - 4), 0xFF020301u);
  }
}

// QUIET is left out because the quiet runs expect empty output. The text is searched for, not
// compared, so other messages may surround it. MorphOS is named in the line and AmigaOS 4 is not,
// so neither expected text can match the other's output.
TEST(LinkObjectCompile, TargetLineSaysLinkobject) {
  Compile c = compile("LINKOBJECT\nEXPORT PROC f() IS 1\n", {"MORPHOS"});
  EXPECT_NE(c.run.out.find("Targeting MorphOS linkobject.\n"), std::string::npos) << c.run.out;
  c = compile("LINKOBJECT\n", {"AMIGAOS4"});
  EXPECT_NE(c.run.out.find("Targeting linkobject.\n"), std::string::npos) << c.run.out;
}

// Compares the complete output: the message, the procedure if the error lies inside one, and the
// source line with its number. A message without a quoted name still has a space before the line
// feed.
TEST(LinkObjectCompile, RefusalsWithTheirText) {
  struct Case {
    const char* source;
    // Empty means that no target switch is passed, which leaves the choice to the source, as in
    // the OPT AMIGAOS case.
    const char* target;
    const char* out;
  } cases[] = {
      {"OPT MODULE\nLINKOBJECT\n", "MORPHOS", "ERROR: scope of LINKOBJECT \nLine 2: LINKOBJECT\n"},
      {"PROC f()\n  LINKOBJECT\nENDPROC\n", "MORPHOS",
       "ERROR: scope of LINKOBJECT \nProcedure: f\nLine 2:   LINKOBJECT\n"},
      // DEF sets up the target: LINKOBJECT must come before it.
      {"DEF x\nLINKOBJECT\n", "MORPHOS", "ERROR: scope of LINKOBJECT \nLine 2: LINKOBJECT\n"},
      {"LINKOBJECT\nLINKOBJECT\n", "MORPHOS", "ERROR: scope of LINKOBJECT \nLine 2: LINKOBJECT\n"},
      {"LIBRARY 'l', 1, 0, 'i' IS a\nLINKOBJECT\n", "MORPHOS", "ERROR: scope of LINKOBJECT \nLine 2: LINKOBJECT\n"},
      {"LINKOBJECT USES 5\n", "MORPHOS", "ERROR: label expected for USES \nLine 1: LINKOBJECT USES 5\n"},
      {"LINKOBJECT USES g, g\n", "AMIGAOS4",
       "ERROR: double declaration of label for USES \"g\"\nLine 1: LINKOBJECT USES g, g\n"},
      {"LINKOBJECT USES g(a = 1, b)\n", "MORPHOS",
       "ERROR: default argument syntax \nLine 1: LINKOBJECT USES g(a = 1, b)\n"},
      {"LINKOBJECT USES g(v:VECTOR)\n", "MORPHOS",
       "ERROR: illegal size of argument \"v\"\nLine 1: LINKOBJECT USES g(v:VECTOR)\n"},
      {"LINKOBJECT USES g(a b)\n", "MORPHOS", "ERROR: USES syntax \nLine 1: LINKOBJECT USES g(a b)\n"},
      {"LINKOBJECT USES g()(LONG, LONG, LONG, LONG, LONG)\n", "MORPHOS",
       "ERROR: \")\" expected \nLine 1: LINKOBJECT USES g()(LONG, LONG, LONG, LONG, LONG)\n"},
      // An unclosed list reaches the statement only in a hand-made item
      // stream: in a source the tokeniser finds it first.
      {"LINKOBJECT USES g(a,\n", "MORPHOS", "ERROR: \"(\" or \"[\" is not terminated \nLine 1: LINKOBJECT USES g(a,\n"},
      {"LINKOBJECT USES g()(LONG\n", "MORPHOS",
       "ERROR: \"(\" or \"[\" is not terminated \nLine 1: LINKOBJECT USES g()(LONG\n"},
      // The object is PowerPC ELF: 68k code has no place in it.
      {"LINKOBJECT\n", "AMIGAOS", "ERROR: LINKOBJECT needs a PowerPC target \nLine 1: LINKOBJECT\n"},
      {"OPT AMIGAOS\nLINKOBJECT\n", "", "ERROR: LINKOBJECT needs a PowerPC target \nLine 2: LINKOBJECT\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.source);
    std::vector<std::string> args = {"QUIET"};
    // An empty string would otherwise reach the compiler as an argument of its own.
    if (*k.target) args.push_back(k.target);
    Compile c = compile(k.source, args);
    EXPECT_EQ(c.run.out, k.out);
    // 10 is the return code of a failure when the error line is not asked for as the exit status.
    EXPECT_EQ(c.run.status, 10);
    EXPECT_FALSE(fs::exists(c.dir + "/t.o"));
  }
}

// The compiler does not create the destination directory. The source itself is valid, so the
// failure comes from writing, and the message names the path with the directory joined on.
TEST(LinkObjectCompile, UnwritableDestinationIsWrit) {
  Compile c = compile("LINKOBJECT\nEXPORT PROC f() IS 1\n", {"MORPHOS", "QUIET", "DESTDIR=missing"});
  EXPECT_EQ(c.run.out, "ERROR: Unable to write to file \"missing/t.o\".\n");
  EXPECT_EQ(c.run.status, 10);
}

}  // namespace
