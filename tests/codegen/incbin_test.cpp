// INCBIN: the file's bytes in the code, zero-padded to a multiple of 4;
// an empty file; a file gone or shorter by the time the code is written;
// a size the code buffer cannot hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "parser/statement_fixture.h"
#include "support/exception_id.h"
#include "support/state.h"

namespace qel {
namespace {

class Incbin : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = "incbin_" + std::to_string(getpid()) + ".bin";
    path_ = std::string(QEL_BUILD_DIR) + "/tests/" + file_;
  }
  void TearDown() override {
    std::remove(path_.c_str());
    resetCompilerState();
  }

  void write(const std::vector<uint8_t>& bytes) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }

  // Parses "INCBIN 'file'" behind a procedure (which sets the target up)
  // and returns its item; the code buffer holds one word of 0xFF bytes so
  // that padding shows.
  Item* parse(size_t buffer = 4096) {
    qeltest::Parsed parsed = qeltest::parseProgram("PROC p()\nENDPROC\nINCBIN '" + file_ + "'");
    EXPECT_FALSE(parsed.failed) << parsed.output;
    allocateCodeBuffer(buffer);
    codeState.codeOrigin = 0;
    emitWord(0xFFFFFFFF);
    for (Item* i = lexState.itemBuf; i < lexState.itemPtr; ++i) {
      if (i->code == kw_INCBIN) return i;
    }
    ADD_FAILURE() << "no INCBIN item";
    return nullptr;
  }

  // Runs doIncbin; the id of the exception it raised, or "".
  std::string incbin(Item* item) {
    try {
      Item* next = codeState.codeGen->doIncbin(item);
      EXPECT_EQ(next, item + 1);
    } catch (const QelException& e) {
      info_ = e.info;
      return idText(e.id);
    }
    return "";
  }

  std::vector<uint8_t> code() const { return {codeState.codeBuf, codeState.codePtr}; }

  std::string file_, path_, info_;
};

TEST_F(Incbin, BytesArePaddedTo4WithZeros) {
  write({1, 2, 3, 4, 5});
  Item* item = parse();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(itemRecord<IncbinFile>(*item)->size, 5);
  EXPECT_EQ(incbin(item), "");
  EXPECT_EQ(code(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(Incbin, WholeWordsNeedNoPadding) {
  write({9, 8, 7, 6, 5, 4, 3, 2});
  Item* item = parse();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(incbin(item), "");
  EXPECT_EQ(code().size(), 12u);
}

TEST_F(Incbin, EmptyFileMovesNothing) {
  write({});
  Item* item = parse();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(incbin(item), "");
  EXPECT_EQ(codeOffset(), 4);
}

TEST_F(Incbin, FileOf16MiBAndMoreIsNotCut) {
  std::vector<uint8_t> big((16u << 20) + 5, 0x5A);
  big.back() = 0x77;
  write(big);
  Item* item = parse(big.size() + 64);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(incbin(item), "");
  EXPECT_EQ(codeOffset(), 4 + (16 << 20) + 8);
  EXPECT_EQ(codeState.codeBuf[4 + big.size() - 1], 0x77);
  EXPECT_EQ(codeState.codeBuf[4 + big.size()], 0);
}

TEST_F(Incbin, MissingFileIsOpenWithItsName) {
  write({1});
  Item* item = parse();
  ASSERT_NE(item, nullptr);
  std::remove(path_.c_str());
  EXPECT_EQ(incbin(item), "OPEN");
  EXPECT_NE(info_.find(file_), std::string::npos) << info_;
  EXPECT_EQ(codeOffset(), 4);
}

TEST_F(Incbin, ShorterFileIsRead) {
  write({1, 2, 3, 4, 5, 6});
  Item* item = parse();
  ASSERT_NE(item, nullptr);
  write({1, 2});
  EXPECT_EQ(incbin(item), "READ");
  EXPECT_NE(info_.find(file_), std::string::npos) << info_;
  EXPECT_EQ(codeOffset(), 4);
}

TEST_F(Incbin, SizeBeyondTheCodeBufferIsCbuf) {
  write(std::vector<uint8_t>(100, 1));
  Item* item = parse(64);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(incbin(item), "CBUF");
  EXPECT_EQ(codeOffset(), 4);
}

}  // namespace
}  // namespace qel
