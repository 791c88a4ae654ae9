/*
 * Checks that streams hand back the bytes they were given, and that bad input shows up as zeros
 * and a failed flag, not as a crash. The memory cases feed hand-made byte lists to the typed
 * reads. The file cases go through gsys for a writer or reader on one temporary path, then compare
 * with what an independent read of the disk finds. Because writers gather bytes before sending
 * them out, several cases turn on when those bytes reach the file. The last group counts the
 * separate writes a console makes, by swapping standard output for a socket.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "hostkit/stream.h"
#include "hostkit/system.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Takes over a string that the caller has to release with GlobalFree. A null pointer becomes
// "(null)", so it fails the comparison instead of crashing in std::string.
std::string takeString(char* text) {
  std::string s = text ? text : "(null)";
  GlobalFree(text);
  return s;
}

TEST(MemoryStreamTest, TypedValuesAreLittleEndian) {
  auto data = bytes({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x9C, 0x00, 0x00, 0x80, 0x3F, 0xAB});
  MemoryStream in(data);
  EXPECT_EQ(in.readInt(), 0x12345678);
  EXPECT_EQ(in.readShort(), -2);
  EXPECT_EQ(in.readByte(), 0x9C);
  EXPECT_EQ(in.readByte(), 0x00);
  // Steps back one byte, from 8 to 7, so the float starts on the zero just read: 00 00 80 3F is
  // 1.0f. An odd offset also shows that typed reads need no alignment.
  in.setPosition(7);
  EXPECT_FLOAT_EQ(in.readFloat(), 1.0f);
  EXPECT_EQ(in.getPosition(), 11);
  EXPECT_EQ(in.getPending(), 1);
  EXPECT_EQ(in.readByte(), 0xAB);
  EXPECT_FALSE(in.failed());
}

TEST(MemoryStreamTest, WritesRoundTrip) {
  MemoryStream out;
  out.writeInt(-5);
  out.writeFloat(2.5f);
  out.writeString("hey");
  out.writeShort(0x1234);
  out.writeByte(7);
  // A string is stored as a four-byte count and its characters with no terminator, so "hey" takes
  // 7 of the 18 bytes.
  EXPECT_EQ(out.getPosition(), 4 + 4 + 4 + 3 + 2 + 1);
  auto written = out.written();
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 4), bytes({0xFB, 0xFF, 0xFF, 0xFF}));
  MemoryStream in(written);
  EXPECT_EQ(in.readInt(), -5);
  EXPECT_FLOAT_EQ(in.readFloat(), 2.5f);
  EXPECT_EQ(takeString(in.readString()), "hey");
  EXPECT_EQ(in.readShort(), 0x1234);
  EXPECT_EQ(in.readByte(), 7);
}

TEST(MemoryStreamTest, ReadsPastTheEndGiveZeroAndAreNoticed) {
  auto data = bytes({1, 2});
  MemoryStream in(data);
  // The failed read also uses up the two bytes that were there: the next readByte gives 0, not 1,
  // and nothing is left pending.
  EXPECT_EQ(in.readInt(), 0) << "a value cut short reads as 0";
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.readByte(), 0);
  EXPECT_FLOAT_EQ(in.readFloat(), 0.0f);
  EXPECT_EQ(takeString(in.readString()), "");
  EXPECT_EQ(in.getPending(), 0);
}

TEST(MemoryStreamTest, AStreamThatNeverHadInputReadsZero) {
  // The braces matter: with round brackets this line would declare a function.
  MemoryStream in{std::span<const uint8_t>()};
  EXPECT_EQ(in.readInt(), 0);
  EXPECT_TRUE(in.failed());
  Stream plain;  // no buffer at all
  EXPECT_EQ(plain.readShort(), 0);
  EXPECT_TRUE(plain.failed());
}

// A count is a signed int from 0 to 1 MiB. FF FF FF FF reads as -1, and 01 00 10 00 as 1048577,
// one too many. When the count is valid but the bytes run out, the result is empty and not the
// part that was there, so "ab" of a promised five is dropped.
TEST(MemoryStreamTest, StringCountsOutsideTheirBoundsFailTheStream) {
  struct Case {
    const char* why;
    std::vector<uint8_t> data;
    std::string text;
    bool failed;
  } cases[] = {
      {"empty string", bytes({0, 0, 0, 0}), "", false},
      {"plain", bytes({2, 0, 0, 0, 'o', 'k'}), "ok", false},
      {"count below zero", bytes({0xFF, 0xFF, 0xFF, 0xFF, 'x'}), "", true},
      {"count above 1 MiB", bytes({0x01, 0x00, 0x10, 0x00, 'x'}), "", true},
      {"fewer bytes than counted", bytes({5, 0, 0, 0, 'a', 'b'}), "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryStream in(c.data);
    EXPECT_EQ(takeString(in.readString()), c.text);
    EXPECT_EQ(in.failed(), c.failed);
  }
}

TEST(MemoryStreamTest, StringOfExactlyOneMebibyteIsRead) {
  // The count is 0x00100000, or 1048576, the largest one accepted. The data holds no zero byte, so
  // strlen below relies on the terminator readString adds.
  std::vector<uint8_t> data = bytes({0x00, 0x00, 0x10, 0x00});
  data.resize(4 + (1 << 20), 'z');
  MemoryStream in(data);
  char* text = in.readString();
  EXPECT_EQ(std::strlen(text), size_t{1} << 20);
  GlobalFree(text);
  EXPECT_FALSE(in.failed());
}

TEST(MemoryStreamTest, ReadStringIntoKeepsWhatFitsAndConsumesTheRest) {
  auto data = bytes({6, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 0x2A, 0, 0, 0});
  MemoryStream in(data);
  // Filled with '?' so that the terminator can only come from readStringInto. The capacity of 4
  // includes it, which leaves room for "abc".
  char buffer[4] = {'?', '?', '?', '?'};
  String into(buffer, sizeof buffer);
  in.readStringInto(into);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(in.readInt(), 42) << "the cut-off bytes were consumed";
}

TEST(StringTest, InitCutsToCapacity) {
  // The capacity counts the terminator: five bytes hold four characters.
  char buffer[5];
  String s(buffer, sizeof buffer);
  s.init("abcdefgh");
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(s.length(), 4);
  String view("free text");
  EXPECT_EQ(view.length(), 9);
  char* copy = StdSystem::stringDup("dup");
  EXPECT_STREQ(copy, "dup");
  GlobalFree(copy);
}

class FileStreamTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side off each other's file.
  std::string path_ = ::testing::TempDir() + "stream_test_" + std::to_string(getpid()) + ".bin";
  void TearDown() override { std::remove(path_.c_str()); }
  // What is on disk now, read past every stream.
  std::vector<uint8_t> readAll() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(FileStreamTest, WrittenFileReadsBackWithPositions) {
  RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> block(200000);
  // The pattern wraps at 256, so byte 1000 holds 7000 mod 256, which is 88.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  out->writeInt(77);
  out->writeBytes(block.data(), static_cast<int>(block.size()));
  out->writeFloat(-1.5f);
  EXPECT_EQ(out->getPosition(), 200008);
  delete out;

  RandomAccessStream* in = gsys.openFile(path_.c_str(), false, true);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->getLength(), 200008);
  EXPECT_EQ(in->readInt(), 77);
  std::vector<uint8_t> back(block.size());
  in->readBytes(back.data(), static_cast<int>(back.size()));
  EXPECT_EQ(back, block);
  EXPECT_EQ(in->getPosition(), 200004);
  EXPECT_FLOAT_EQ(in->readFloat(), -1.5f);
  // The block starts after the four-byte int, so file offset 1004 is block[1000].
  in->setPosition(4 + 1000);
  EXPECT_EQ(in->readByte(), static_cast<uint8_t>(1000 * 7));
  EXPECT_EQ(in->getPosition(), 1005);
  EXPECT_FALSE(in->failed());
  in->readInt();
  // Only two bytes remain from here, so the int is cut short. The readInt before it, at 1005, had
  // plenty and did not fail.
  in->setPosition(200008 - 2);
  in->readInt();
  EXPECT_TRUE(in->failed());
  delete in;
}

TEST_F(FileStreamTest, WritesToAReadingStreamAreDroppedAndReadingGoesOn) {
  RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
  for (int i = 0; i < 4; ++i) out->writeInt(i + 10);
  delete out;
  RandomAccessStream* in = gsys.openFile(path_.c_str(), false, true);
  EXPECT_EQ(in->readInt(), 10);
  // A dropped write must leave the read position alone too, or the next int would not be 11.
  in->writeInt(99);
  std::vector<uint8_t> block(40000, 1);
  in->writeBytes(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(in->readInt(), 11);
  EXPECT_EQ(in->readInt(), 12);
  EXPECT_FALSE(in->failed());
  delete in;

  auto data = bytes({1, 0, 0, 0, 2, 0, 0, 0});
  MemoryStream memory(data);
  EXPECT_EQ(memory.readInt(), 1);
  memory.writeInt(7);
  EXPECT_EQ(memory.readInt(), 2);
}

// Uploads come as 32000-byte pieces; the file must not cost a write() for each.
TEST_F(FileStreamTest, WritesAreGatheredIntoWholeMebibytes) {
  RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> piece(32000);
  std::vector<uint8_t> all;
  // The size on disk stays 0 while bytes are only gathered. 32 pieces make 1024000 bytes, still
  // under a mebibyte; the 33rd passes it. The 8 MiB limit ends the loop if nothing ever goes out.
  while (fs::file_size(path_) == 0 && all.size() < (8u << 20)) {
    for (uint8_t& b : piece) b = static_cast<uint8_t>(all.size() * 3 + (&b - piece.data()));
    out->writeBytes(piece.data(), static_cast<int>(piece.size()));
    all.insert(all.end(), piece.begin(), piece.end());
  }
  EXPECT_GE(fs::file_size(path_), 1u << 20) << "the first write to the file holds a whole buffer";
  EXPECT_EQ(out->getPosition(), static_cast<int>(all.size()));
  delete out;
  EXPECT_EQ(readAll(), all);
}

// Each row writes "abcdef", then does what should bring the gathered bytes to the file,
// and looks at the file on disk right after.
TEST_F(FileStreamTest, GatheredBytesReachTheFileWhenTheyMust) {
  // act gets the pointer by reference so that the close row can null it; the later write is then
  // skipped and the final delete does nothing.
  struct Row {
    const char* name;
    void (*act)(RandomAccessStream*&);
    std::string onDisk;
    std::string atTheEnd;
  };
  // The end text shows where each action leaves the position. After the seek to 2, "XY" overwrites
  // "cd"; asking for the length or flushing must not move it, so there "XY" is appended.
  const std::vector<Row> rows = {
      {"close",
       [](RandomAccessStream*& s) {
         delete s;
         s = nullptr;
       },
       "abcdef", "abcdef"},
      {"seek", [](RandomAccessStream*& s) { s->setPosition(2); }, "abcdef", "abXYef"},
      {"length", [](RandomAccessStream*& s) { EXPECT_EQ(s->getLength(), 6); }, "abcdef", "abcdefXY"},
      {"flush of every open file", [](RandomAccessStream*&) { FileStream::flushAll(); }, "abcdef", "abcdefXY"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
    ASSERT_NE(out, nullptr);
    out->writeBytes("abcdef", 6);
    EXPECT_EQ(text(readAll()), "") << "nothing written yet";
    row.act(out);
    EXPECT_EQ(text(readAll()), row.onDisk);
    if (out) out->writeBytes("XY", 2);
    delete out;
    EXPECT_EQ(text(readAll()), row.atTheEnd);
  }
}

// A download of a file that is still being uploaded reads every byte sent so far.
TEST_F(FileStreamTest, AReaderSeesWhatTheOpenWriterWasGiven) {
  RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
  std::vector<uint8_t> block(200000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 11);
  out->writeBytes(block.data(), static_cast<int>(block.size()));

  RandomAccessStream* in = gsys.openFile(path_.c_str(), false, true);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->getLength(), 200000);
  std::vector<uint8_t> back(block.size());
  in->readBytes(back.data(), static_cast<int>(back.size()));
  EXPECT_EQ(back, block);

  out->writeInt(77);  // after the reader opened: its next read still finds it
  // The reader had already reached the old end at 200000, so it must look at the file again and
  // not remember that end.
  EXPECT_EQ(in->readInt(), 77);
  std::vector<uint8_t> more(20000, 0x5C);
  out->writeBytes(more.data(), static_cast<int>(more.size()));
  std::vector<uint8_t> moreBack(more.size());
  in->readBytes(moreBack.data(), static_cast<int>(moreBack.size()));  // a block read past the buffer
  EXPECT_EQ(moreBack, more);
  EXPECT_FALSE(in->failed());
  delete in;
  delete out;
}

// Mixed sizes around the buffer's bounds, seeks back and forth, against a model of the file.
TEST_F(FileStreamTest, MixedWritesAndSeeksKeepEveryByteInPlace) {
  RandomAccessStream* out = gsys.createFile(path_.c_str(), false);
  std::vector<uint8_t> model;
  auto write = [&](size_t count, uint8_t seed) {
    std::vector<uint8_t> b(count);
    // i * 13 alone repeats every 256 bytes; i / 777 breaks the repetition, so a block shifted by
    // 256 does not pass for the right one.
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 777);
    // The stream's own position decides where the model is changed, so a wrong getPosition shows
    // up as a difference in content.
    size_t at = static_cast<size_t>(out->getPosition());
    if (model.size() < at + count) model.resize(at + count);
    std::copy(b.begin(), b.end(), model.begin() + static_cast<ptrdiff_t>(at));
    out->writeBytes(b.data(), static_cast<int>(count));
  };
  write(10, 1);
  write(3u << 20, 2);  // bigger than the buffer: straight through, after the 10 bytes
  write(7, 3);
  for (int i = 0; i < 40; ++i) write(32000, static_cast<uint8_t>(i));
  out->setPosition(5);
  write(100000, 4);
  // This lands inside what is already written: the file is 4425745 bytes long, and the two writes
  // end at 4195305. They overwrite without growing it.
  out->setPosition((3 << 20) + 1000);
  write(1u << 20, 5);  // exactly one buffer
  write(1, 6);
  EXPECT_EQ(out->getLength(), static_cast<int>(model.size()));
  out->setPosition(static_cast<int>(model.size()));
  write(5, 7);
  EXPECT_FALSE(out->failed());
  delete out;
  EXPECT_TRUE(readAll() == model);
}

// A write that fails when the gathered bytes go out still marks the stream failed.
TEST(FileStreamFailureTest, AFullDeviceFailsTheStreamWhenTheBytesGoOut) {
  // Writing to this Linux device always fails for lack of space. Six bytes are merely gathered, so
  // the error can appear only when the seek sends them out.
  RandomAccessStream* out = gsys.createFile("/dev/full", false);
  if (!out) GTEST_SKIP() << "no /dev/full here";
  out->writeBytes("abcdef", 6);
  out->setPosition(0);
  EXPECT_TRUE(out->failed());
  delete out;
}

TEST_F(FileStreamTest, MissingFilesAndFoldersGiveNull) {
  EXPECT_EQ(gsys.openFile("/nonexistent/nothing.bin", false, true), nullptr);
  // Linux lets open() succeed on a folder for reading, so a successful open alone does not prove
  // there is a file.
  EXPECT_EQ(gsys.openFile(::testing::TempDir().c_str(), false, true), nullptr) << "a folder is not a file";
  EXPECT_EQ(gsys.createFile("/nonexistent/folder/out.bin", false), nullptr);
}

#ifdef _WIN32
TEST(ConsoleStreamTest, EachLineReachesTheConsoleInOneWrite) {
  GTEST_SKIP() << "the writes are told apart through a packet socket pair as standard output, which Windows lacks";
}
#else
// Standard output replaced by one end of a packet socket pair while one of these lives:
// every write() to it arrives as one packet, so the writes a console made can be counted.
class StandardOutputWrites {
 public:
  StandardOutputWrites() {
    // Text still buffered in stdout has to leave first, or it would end up in the socket and be
    // counted as a console write.
    std::fflush(stdout);
    // On failure saved_ stays -1, which makes ready() false and tells the destructor there is
    // nothing to restore.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends_) != 0) return;
    saved_ = dup(1);
    dup2(ends_[0], 1);
  }
  ~StandardOutputWrites() {
    if (saved_ >= 0) dup2(saved_, 1), close(saved_);
    for (int end : ends_)
      if (end >= 0) close(end);
  }
  bool ready() const { return saved_ >= 0; }
  // The writes made so far, each one's bytes.
  std::vector<std::string> writes() {
    std::vector<std::string> seen;
    char packet[16384];
    // MSG_DONTWAIT makes recv fail once the socket is empty, which ends the loop instead of
    // blocking. Packets are consumed, so each call returns only the writes since the one before.
    for (ssize_t n; (n = recv(ends_[1], packet, sizeof packet, MSG_DONTWAIT)) > 0;) seen.emplace_back(packet, n);
    return seen;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

// A unit's line comes as its prefix and then its text; each line must still be one write,
// and a line not ended yet waits for its end or a flush.
TEST(ConsoleStreamTest, EachLineReachesTheConsoleInOneWrite) {
  StandardOutputWrites output;
  ASSERT_TRUE(output.ready());
  {
    ConsoleStream console;
    console.print("%s: ", "atxServiceFile");
    console.writeBytes("writing 32000 bytes\n", 20);
    EXPECT_EQ(output.writes(), std::vector<std::string>{"atxServiceFile: writing 32000 bytes\n"});

    // A newline anywhere in a piece sends the whole piece, so the unfinished "two " goes out with
    // "one" and "halves" follows as its own write.
    console.writeBytes("one\ntwo ", 8);
    console.writeBytes("halves\n", 7);
    console.print("three, ");
    EXPECT_EQ(output.writes(), (std::vector<std::string>{"one\ntwo ", "halves\n"}));
    console.flush();
    EXPECT_EQ(output.writes(), std::vector<std::string>{"three, "});
    console.print("not ended");
  }  // the console's end writes what it held
  EXPECT_EQ(output.writes(), std::vector<std::string>{"not ended"});
}
#endif

}  // namespace
