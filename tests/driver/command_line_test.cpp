// The order in which the command-line entries take effect.
#include <gtest/gtest.h>

#include <functional>

#include "driver/driver.h"
#include "support/state.h"

namespace qel {

namespace {

// Stands in for the parser: it gives a result with one slot for each of the argEntryCount entries
// and a source already present. The callback runs last, so a case can still replace the source, as
// the length test does with argSource.
ArgResult parsedWith(const std::function<void(std::vector<ArgValue>&)>& set) {
  ArgResult r;
  // The slots must exist before the callback runs, because the setters below index the vector
  // without a bounds check.
  r.values.resize(argEntryCount);
  r.values[argSource] = ArgValue{true, "src/prog", 0};
  set(r.values);
  return r;
}

// Marks the entry as present and leaves its text and number alone. The num and text setters
// replace the whole entry instead, so a second call for the same entry discards what the first one
// stored.
void sw(std::vector<ArgValue>& v, ArgIndex i) { v[i].present = true; }
void num(std::vector<ArgValue>& v, ArgIndex i, int32_t n) { v[i] = ArgValue{true, "", n}; }
void text(std::vector<ArgValue>& v, ArgIndex i, const char* t) { v[i] = ArgValue{true, t, 0}; }

struct Applied {
  Options options;
  Names names;
};

// Takes default Options and Names through both steps, early options first. The target step works
// on the same Options object, so it sees what the early step stored there.
Applied apply(const std::function<void(std::vector<ArgValue>&)>& set) {
  Applied a;
  CommandArgs args = commandArgsFrom(parsedWith(set));
  applyEarlyOptions(args, a.options, a.names);
  applyTargetOptions(args, a.options);
  return a;
}

}  // namespace

// Cases set entries by index, so the sequence of setter calls inside a case leaves no trace in the
// result. What a check sees comes from the fixed order of effects alone.
TEST(CommandLine, OrderOfEffects) {
  struct Case {
    const char* what;
    // The cases pass generic lambdas; this signature is what fixes their auto parameter to the
    // vector of values.
    std::function<void(std::vector<ArgValue>&)> set;
    std::function<void(const Applied&)> check;
  };
  const Case cases[] = {
      {"OPTI wins over REG and FREG",
       [](auto& v) { num(v, argNumRegAlloc, 3); num(v, argNumFRegAlloc, 2); sw(v, argOpti); },
       [](const Applied& a) {
         EXPECT_TRUE(a.options.optiFlag);
         // The 3 and the 2 given for REG and FREG must not survive: with OPTI present both counts
         // end as -1.
         EXPECT_EQ(a.options.numRegAlloc, -1);
         EXPECT_EQ(a.options.numFRegAlloc, -1);
       }},
      {"REG and FREG alone are stored",
       [](auto& v) { num(v, argNumRegAlloc, 3); num(v, argNumFRegAlloc, 0); },
       [](const Applied& a) {
         EXPECT_FALSE(a.options.optiFlag);
         EXPECT_EQ(a.options.numRegAlloc, 3);
         EXPECT_EQ(a.options.numFRegAlloc, 0);
       }},
      {"VARDEBUG implies LINEDEBUG and SYMBOLHUNK", [](auto& v) { sw(v, argVarDebug); },
       [](const Applied& a) {
         EXPECT_TRUE(a.options.varDebug);
         EXPECT_TRUE(a.options.lineDebug);
         EXPECT_TRUE(a.options.symbolHunk);
       }},
      {"LINEDEBUG implies SYMBOLHUNK only", [](auto& v) { sw(v, argLineDebug); },
       [](const Applied& a) {
         // The implication runs one way: VARDEBUG switches line debugging on, but line debugging
         // leaves VARDEBUG off.
         EXPECT_FALSE(a.options.varDebug);
         EXPECT_TRUE(a.options.lineDebug);
         EXPECT_TRUE(a.options.symbolHunk);
       }},
      {"no target switch leaves the target open", [](auto&) {},
       [](const Applied& a) {
         // An open target lets the source choose one itself, for example with OPT MORPHOS. A
         // default filled in here would take that choice away.
         EXPECT_EQ(a.options.target, targetNone);
         EXPECT_EQ(a.options.cpu, cpuNone);
         EXPECT_EQ(a.options.outFormat, "");
       }},
      {"MORPHOS over AMIGAOS", [](auto& v) { sw(v, argAmigaOS); sw(v, argMorphOS); },
       [](const Applied& a) {
         EXPECT_EQ(a.options.target, targetMorphOS);
         EXPECT_EQ(a.options.cpu, cpuPPC);
         EXPECT_EQ(a.options.outFormat, "ELF");
       }},
      {"POWERPC means MorphOS", [](auto& v) { sw(v, argPowerPC); sw(v, argAmigaOS4); },
       [](const Applied& a) { EXPECT_EQ(a.options.target, targetMorphOS); }},
      {"AMIGAOS over AMIGAOS4", [](auto& v) { sw(v, argAmigaOS4); sw(v, argAmigaOS); },
       [](const Applied& a) {
         // AMIGAOS beats AMIGAOS4 here but loses to MORPHOS above, so the precedence is MORPHOS,
         // AMIGAOS, AMIGAOS4. CPU and output format must follow the winner, not the switch that
         // lost.
         EXPECT_EQ(a.options.target, targetAmigaOS);
         EXPECT_EQ(a.options.cpu, cpu68k);
         EXPECT_EQ(a.options.outFormat, "ADOS");
       }},
      {"AMIGAOS4 alone", [](auto& v) { sw(v, argAmigaOS4); },
       [](const Applied& a) {
         EXPECT_EQ(a.options.target, targetAmigaOS4);
         EXPECT_EQ(a.options.cpu, cpuPPC);
         EXPECT_EQ(a.options.outFormat, "ELF");
       }},
      {"OUTFORMAT wins over the target's format, upper-cased",
       [](auto& v) { sw(v, argMorphOS); text(v, argOutFormat, "raw"); },
       [](const Applied& a) {
         EXPECT_EQ(a.options.target, targetMorphOS);
         // MORPHOS by itself gives "ELF", as an earlier case shows. The explicit "raw" replaces
         // that and is stored as "RAW", while the target stays MorphOS.
         EXPECT_EQ(a.options.outFormat, "RAW");
       }},
      {"names: source, destination, module name",
       [](auto& v) { text(v, argModName, "x.m"); text(v, argExeName, "a"); },
       [](const Applied& a) {
         // The source "src/prog" gains ".e". As no DESTDIR is given, the destination is the
         // directory part of the source, "src/".
         EXPECT_EQ(a.names.sourceName, "src/prog.e");
         EXPECT_EQ(a.names.destDir, "src/");
         EXPECT_EQ(a.names.exeName, "a");
         // The suffix is added without looking for one that is already there, so "x.m" becomes
         // "x.m.m".
         EXPECT_EQ(a.names.modName, "x.m.m");
       }},
      {"DESTDIR gets its separator", [](auto& v) { text(v, argDestDir, "ram:t"); },
       [](const Applied& a) { EXPECT_EQ(a.names.destDir, "ram:t/"); }},
      {"switches and numbers",
       [](auto& v) {
         sw(v, argNilCheck); sw(v, argNoWarn); sw(v, argShowBuf); sw(v, argNoDefMods);
         sw(v, argQuiet); sw(v, argLarge); sw(v, argStepDebug); num(v, argVarFill, -7);
         text(v, argModuleDir, "work:mods/");
       },
       [](const Applied& a) {
         EXPECT_TRUE(a.options.nilCheckOption);
         EXPECT_TRUE(a.options.noWarn);
         EXPECT_TRUE(a.options.showBuf);
         EXPECT_TRUE(a.options.noDefMods);
         EXPECT_TRUE(a.options.quiet);
         // STEPDEBUG is set in this case, and unlike LINEDEBUG it does not bring the symbol hunk
         // with it.
         EXPECT_FALSE(a.options.symbolHunk);
         EXPECT_EQ(a.options.varFill, -7);
         EXPECT_EQ(a.options.defaultVarSize, 4);
         EXPECT_EQ(a.names.moduleDirArg, "work:mods/");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(apply(c.set));
  }
}

// Tests both sides of each limit: a text of exactly the allowed length passes and one more
// character is refused, for example 510 and 511 for the source.
TEST(CommandLine, TextsLongerThanTheirGlobalAreRefused) {
  struct Case {
    ArgIndex entry;
    // Counts the characters as the user gives them, before additions such as ".e" or ".m".
    size_t fits;  // the longest text accepted
  };
  const Case cases[] = {{argSource, 510},  {argDestDir, 256},   {argExeName, 128},
                        {argModName, 126}, {argModuleDir, 1024}, {argOutFormat, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Starts from fresh options on each call and stops after the early step, so an over-long text
    // has to be refused before the target options are applied, even for OUTFORMAT.
    auto run = [&](size_t length) {
      Applied a;
      CommandArgs args = commandArgsFrom(parsedWith([&](auto& v) { text(v, c.entry, std::string(length, 'a').c_str()); }));
      applyEarlyOptions(args, a.options, a.names);
    };
    EXPECT_NO_THROW(run(c.fits));
    // The exception is caught by hand because its id matters as well as its type. The failure
    // after the call is reached only when nothing was thrown.
    try {
      run(c.fits + 1);
      ADD_FAILURE() << "accepted";
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ARGS"));
    }
  }
}

}  // namespace qel

namespace qel {

// The same rules from the words of a real command line: the order of the
// words never matters, only the fixed order of effects.
TEST(CommandLine, WordOrderDoesNotChangeTheEffects) {
  struct Case {
    std::vector<std::string> words;
    // Tells three states apart: 0 when no REG is given, -1 when OPTI is present, otherwise the
    // number from the command line.
    int32_t numRegAlloc;
    int32_t target;
    const char* outFormat;
  };
  // The first two rows hold the same words in both orders and must agree. Others mix short and
  // long keywords, "=" and a separate value, and lower case, which must reach the same entries.
  const Case cases[] = {
      {{"p", "REG=3", "OPTI"}, -1, targetNone, ""},
      {{"p", "OPTI", "REG=3"}, -1, targetNone, ""},
      {{"p", "NUMREGALLOC", "5"}, 5, targetNone, ""},
      {{"p", "AMIGAOS", "MORPHOS"}, 0, targetMorphOS, "ELF"},
      {{"p", "amigaos4", "amigaos"}, 0, targetAmigaOS, "ADOS"},
      {{"p", "OUTFORMAT=raw", "MORPHOS"}, 0, targetMorphOS, "RAW"},
      {{"p", "MORPHOS", "OUTFORMAT", "Ados"}, 0, targetMorphOS, "ADOS"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    std::optional<ArgResult> parsed = readArgs(argTemplate, c.words);
    // The result is dereferenced next, so a line that does not parse ends the whole test here and
    // the remaining cases do not run.
    ASSERT_TRUE(parsed);
    CommandArgs args = commandArgsFrom(*parsed);
    Options o;
    Names n;
    // The two steps must run in the same sequence as in apply above for the expectations of both
    // tests to agree.
    applyEarlyOptions(args, o, n);
    applyTargetOptions(args, o);
    EXPECT_EQ(o.numRegAlloc, c.numRegAlloc);
    EXPECT_EQ(o.target, c.target);
    EXPECT_EQ(o.outFormat, c.outFormat);
  }
}

}  // namespace qel
