/*
 * Checks the packing of short exception names into 32-bit numbers and the big-endian field, writer
 * and reader.
 */
#include "support/exception_id.h"

#include <gtest/gtest.h>

#include "support/bigendian.h"

namespace qel {

TEST(ExceptionId, PacksBigEndianWithLeadingZeros) {
  static_assert(makeId("MEM") == 0x004D454D);
  EXPECT_EQ(makeId("IBUF"), 0x49425546u);
  EXPECT_EQ(idFromText("MEM"), makeId("MEM"));
  EXPECT_EQ(idText(makeId("MEM")), "MEM");
  EXPECT_EQ(idText(makeId("ARGS")), "ARGS");
}

TEST(BigEndian, FieldsAndStreams) {
  be32 v = 0x12345678u;
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  EXPECT_EQ(raw[0], 0x12);
  EXPECT_EQ(raw[3], 0x78);
  ByteWriter w;
  w.u16(0xabcd);
  w.u8(1);
  // Three bytes are written so far; the padding brings them to four, so the long starts at offset
  // 4 and the size becomes 8.
  w.align4();
  w.u32(0xdeadbeef);
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(getBe32(w.data.data() + 4), 0xdeadbeefu);
  ByteReader r(w.data);
  uint32_t x;
  ASSERT_TRUE(r.u16(x));
  EXPECT_EQ(x, 0xabcdu);
  ASSERT_TRUE(r.seek(4));
  ASSERT_TRUE(r.u32(x));
  // The long ended the data, so this read must report failure.
  EXPECT_FALSE(r.u8(x));
}

}  // namespace qel
