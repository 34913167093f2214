/* Reading and writing parameter files: every construct, round trips, broken input. */
#include "params/Params.h"
#include "params/infoInt.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

struct InfoPtr {
    InfoPtr() : p(InfoCreate()) {}
    ~InfoPtr() { InfoDestroy(p); }
    operator tInfo*() const { return p; }
    tInfo* p;
};

std::string str(tInfo* inf, const char* key)
{
    const char* v = nullptr;
    return InfoGetString(&v, inf, key) == 0 ? v : "<none>";
}

std::string lines(tInfo* inf, const char* key)
{
    const char** l = nullptr;
    if (InfoGetText(&l, inf, key) != 0)
        return "<none>";
    std::string s;
    for (int i = 0; l[i]; i++)
        s += (i ? "|" : "") + std::string(l[i]);
    free(l);
    return s;
}

std::string replaceOnce(std::string s, const std::string& from, const std::string& to)
{
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

} // namespace

TEST(InfoRead, EveryConstructReadsItsValue)
{
    InfoPtr inf;
    const tInfoMsgList* msgs = nullptr;
    ASSERT_EQ(InfoRead(&msgs, inf, dataFile("AllConstructs.par").c_str()), 0);
    ASSERT_NE(msgs, nullptr);
    EXPECT_EQ(msgs->Count, 0);

    EXPECT_EQ(str(inf, "FileIdent"), "Kestrion-TestRun 9");
    EXPECT_EQ(lines(inf, "Description"), "Every construct of the format|in one file");
    EXPECT_EQ(str(inf, "Trailing"), "value with trailing blanks");
    EXPECT_EQ(str(inf, "Vehicle.Mass"), "1463.0");
    EXPECT_EQ(lines(inf, "Vehicle.Body.Inertia"), "1 0 0|0 2 0|0 0 3");
    /* The include (written with a backslash) comes after Compact=1 and wins. */
    EXPECT_EQ(str(inf, "Common.Gravity"), "9.806");
    EXPECT_EQ(str(inf, "Compact"), "2");
    EXPECT_EQ(str(inf, "Width"), "1.85");
    EXPECT_EQ(str(inf, "Label"), "left lane marker");
    EXPECT_EQ(str(inf, "Vehicle:PowerTrain.Kind"), "Generic");
    EXPECT_EQ(str(inf, "Empty"), "");
    EXPECT_EQ(str(inf, "Redefined"), "2");
    EXPECT_EQ(InfoGetKeyKind(inf, "Matrix"), INFO_KEY_TEXT);
    EXPECT_EQ(InfoGetKeyKind(inf, "Nothing"), INFO_KEY_NONE);

    /* The binary value unpacks to what the fixture was made from. */
    std::string raw;
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 256; i++)
            raw += (char)i;
    raw += "Kestrion binary block\n";
    tInfoKey* k = infoFind(inf, "Blob");
    ASSERT_NE(k, nullptr);
    std::vector<unsigned char> out;
    std::string why;
    ASSERT_TRUE(infoBinaryDecode(k->lines(), &out, &why)) << why;
    EXPECT_EQ(std::string(out.begin(), out.end()), raw);
}

TEST(InfoWrite, UnchangedFileWritesBackByteIdentical)
{
    ScratchDir dir;
    std::string original = readText(dataFile("AllConstructs.par"));
    InfoPtr inf;
    ASSERT_EQ(InfoRead(nullptr, inf, dataFile("AllConstructs.par").c_str()), 0);
    ASSERT_EQ(InfoWrite(inf, (dir / "out.par").c_str()), 0);
    EXPECT_EQ(readText(dir / "out.par"), original);
    EXPECT_FALSE(std::filesystem::exists(dir / ("out.par.tmp" + std::to_string(getpid()))));

    /* Windows line ends read the same and are written as LF. */
    std::string crlf;
    for (char c : original)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeText(dir / "crlf.par", crlf);
    writeText(dir / "inc/common.inc", readText(dataFile("inc/common.inc")));
    InfoPtr win;
    ASSERT_EQ(InfoRead(nullptr, win, (dir / "crlf.par").c_str()), 0);
    EXPECT_EQ(lines(win, "Vehicle.Body.Inertia"), "1 0 0|0 2 0|0 0 3");
    EXPECT_EQ(str(win, "Compact"), "2");
    ASSERT_EQ(InfoWrite(win, (dir / "out2.par").c_str()), 0);
    EXPECT_EQ(readText(dir / "out2.par"), original);
}

/* A file of megabytes and tens of thousands of keys (its bytes and most of its keys on regions
 * of the kernel's rather than the allocator's): every key reads its value, keeps its place while
 * more are set, the file writes back the same, and the object read again after a clear is the same. */
TEST(InfoRead, AFileOfMegabytesReadsWritesAndReadsAgain)
{
    ScratchDir dir;
    std::string text = "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";
    const int n = 60000;
    for (int i = 0; i < n; i++)
        text += "Link." + std::to_string(i) + ".Param = " + std::to_string(i) + " 0.5 -1e3 abc\n";
    ASSERT_GT(text.size(), size_t{2} << 20);
    writeText(dir / "big.par", text);
    InfoPtr inf;
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(InfoRead(nullptr, inf, (dir / "big.par").c_str()), 0);
        const char* first = nullptr;
        ASSERT_EQ(InfoGetString(&first, inf, "Link.0.Param"), 0);
        for (int i = 0; i < 20000; i++)
            ASSERT_EQ(InfoSetString(inf, ("Extra." + std::to_string(i)).c_str(), "x"), 0);
        for (int i = 0; i < n; i += 997)
            ASSERT_EQ(str(inf, ("Link." + std::to_string(i) + ".Param").c_str()),
                      std::to_string(i) + " 0.5 -1e3 abc");
        EXPECT_STREQ(first, "0 0.5 -1e3 abc");   /* the value read first has not moved */
        EXPECT_EQ(str(inf, "Extra.19999"), "x");
        for (int i = 0; i < 20000; i++)
            ASSERT_EQ(InfoRemoveKey(inf, ("Extra." + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(InfoWrite(inf, (dir / "out.par").c_str()), 0);
        EXPECT_EQ(readText(dir / "out.par"), text);
    }
}

/* The writer that does not wait for the disk writes the same bytes the same way: over a
 * temporary file that is renamed, an old file kept when that fails. */
TEST(InfoWrite, NoSyncWritesTheSameFileTheSameWay)
{
    ScratchDir dir;
    InfoPtr inf;
    ASSERT_EQ(InfoRead(nullptr, inf, dataFile("AllConstructs.par").c_str()), 0);
    writeText(dir / "out.par", "old\n");
    ASSERT_EQ(InfoWriteNoSync(inf, (dir / "out.par").c_str()), 0);
    EXPECT_EQ(readText(dir / "out.par"), readText(dataFile("AllConstructs.par")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("out.par.tmp" + std::to_string(getpid()))));

    writeText(dir / "keep.par", "old\n");
    std::filesystem::create_directory(dir / ("keep.par.tmp" + std::to_string(getpid())));
    EXPECT_EQ(InfoWriteNoSync(inf, (dir / "keep.par").c_str()), -1);
    EXPECT_EQ(readText(dir / "keep.par"), "old\n");
    EXPECT_EQ(InfoWriteNoSync(inf, dir.str().c_str()), -1);

    /* another program writing the same file at once uses a temporary name of its own */
    std::filesystem::create_directory(dir / "busy.par.tmp");
    std::filesystem::create_directory(dir / "busy.par.tmp1");
    EXPECT_EQ(InfoWriteNoSync(inf, (dir / "busy.par").c_str()), 0);
    EXPECT_EQ(readText(dir / "busy.par"), readText(dataFile("AllConstructs.par")));
}

TEST(InfoWrite, ChangedKeyChangesExactlyItsOwnLines)
{
    ScratchDir dir;
    std::string original = readText(dataFile("AllConstructs.par"));
    InfoPtr inf;
    ASSERT_EQ(InfoRead(nullptr, inf, dataFile("AllConstructs.par").c_str()), 0);

    EXPECT_EQ(InfoSetString(inf, "Vehicle.Mass", "1500"), 0);
    const char* table[] = {"5 50", nullptr};
    EXPECT_EQ(InfoSetText(inf, "Table", table), 0);
    EXPECT_EQ(InfoSetString(inf, "Last", "end"), 0);           /* same value: untouched */
    EXPECT_EQ(InfoSetString(inf, "Common.Gravity", "9.81"), 0); /* from the include: appended */
    EXPECT_EQ(InfoSetString(inf, "Added", "new"), 0);
    ASSERT_EQ(InfoWrite(inf, (dir / "out.par").c_str()), 0);

    std::string want = replaceOnce(original, "[Vehicle] Mass = 1463.0\n", "Vehicle.Mass = 1500\n");
    want = replaceOnce(want, "Table:\n\t0 0\n\t1 10\n\t2 20\n", "Table:\n\t5 50\n");
    want += "Common.Gravity = 9.81\nAdded = new\n";
    EXPECT_EQ(readText(dir / "out.par"), want);

    /* Removing and moving keys, comments. */
    EXPECT_EQ(InfoRemoveKey(inf, "Description"), 0);
    EXPECT_EQ(InfoMoveKeyBefore(inf, "FileIdent", "Last"), 0);
    EXPECT_EQ(InfoAddCommentAfter(inf, "Added", "the end"), 0);
    EXPECT_EQ(InfoAddCommentAfter(inf, "NoSuchKey", "x"), -1);
    ASSERT_EQ(InfoWrite(inf, (dir / "out.par").c_str()), 0);
    want = replaceOnce(want, "Description:\n\tEvery construct of the format\n\tin one file\n", "");
    want = replaceOnce(want, "Last = end\n", "");
    want = replaceOnce(want, "FileIdent = Kestrion-TestRun 9\n", "Last = end\nFileIdent = Kestrion-TestRun 9\n");
    want += "# the end\n";
    EXPECT_EQ(readText(dir / "out.par"), want);
}

TEST(InfoWrite, NewObjectGetsHeaderAndFileIdentFirst)
{
    InfoPtr inf;
    InfoSetDouble(inf, "a.b", 0.5);
    InfoSetInt(inf, "a.c", -3);
    InfoSetLong(inf, "a.d", 7);
    InfoSetStringF(inf, "a.e", "%s-%d", "x", 4);
    InfoSetString(inf, "FileIdent", "Kestrion-SimParameters 3");
    const char* text[] = {"l1", "", "l3", nullptr};
    InfoSetText(inf, "t", text);
    InfoSetString(inf, "empty", "");
    EXPECT_EQ(infoRender(inf), "#QUORVANT1 - Do not remove this line!\n"
                               "FileIdent = Kestrion-SimParameters 3\n"
                               "a.b = 0.5\na.c = -3\na.d = 7\na.e = x-4\n"
                               "t:\n\tl1\n\t\n\tl3\n"
                               "empty =\n");
    /* Texts that would break the file are refused. */
    EXPECT_EQ(InfoSetString(inf, "x", "two\nlines"), -1);
    EXPECT_EQ(InfoSetString(inf, "bad key", "1"), -1);
    EXPECT_EQ(InfoSetString(inf, "#x", "1"), -1);
    const char* bad[] = {"ok", "in\nject", nullptr};
    EXPECT_EQ(InfoSetText(inf, "t", bad), -1);
    EXPECT_EQ(lines(inf, "t"), "l1||l3");

    /* Setting a key from its own value or lines. */
    const char** own = nullptr;
    ASSERT_EQ(InfoGetText(&own, inf, "t"), 0);
    own[1] = own[2];
    EXPECT_EQ(InfoSetText(inf, "t", own), 0);
    free(own);
    EXPECT_EQ(lines(inf, "t"), "l1|l3|l3");
    const char* v = nullptr;
    InfoGetString(&v, inf, "a.e");
    EXPECT_EQ(InfoSetString(inf, "a.e", v + 2), 0);
    EXPECT_EQ(str(inf, "a.e"), "4");
}

TEST(InfoWrite, ConsoleAndRefusals)
{
    ScratchDir dir;
    InfoPtr inf;
    InfoSetString(inf, "k", "v");
    testing::internal::CaptureStdout();
    EXPECT_EQ(InfoWrite(inf, "stdout"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#QUORVANT1 - Do not remove this line!\nk = v\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(InfoWrite(inf, "stderr"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "#QUORVANT1 - Do not remove this line!\nk = v\n");

    EXPECT_EQ(InfoWrite(inf, dir.str().c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path));
    EXPECT_EQ(InfoWrite(inf, (dir / "missing/out.par").c_str()), -1);
    LogCatcher log;
    EXPECT_NE(iWriteFile(inf, (dir / "missing/out.par").c_str()), 0);
    EXPECT_NE(log.errors().find("Can't write file"), std::string::npos);

    /* A failed write leaves the old file as it was. */
    writeText(dir / "keep.par", "old\n");
    std::filesystem::create_directory(dir / ("keep.par.tmp" + std::to_string(getpid())));
    EXPECT_EQ(InfoWrite(inf, (dir / "keep.par").c_str()), -1);
    EXPECT_EQ(readText(dir / "keep.par"), "old\n");
}

/* Every broken construct is a message with file and line; the rest of the file is read. */
TEST(InfoRead, BrokenLinesAreMessagesAndTheRestIsRead)
{
    ScratchDir dir;
    struct Case {
        std::string body;    /* goes to line 2, after the header line */
        int line;            /* line of the (first) message */
        const char* text;    /* part of its text */
    } cases[] = {
        {"Key value\n", 2, "Missing '=' after key 'Key'"},
        {"Key: value\n", 2, "Missing '='"},
        {"[Prefix key = 1\n", 2, "Missing ']'"},
        {"[a b] key = 1\n", 2, "Invalid key name"},
        {"[] #key = 1\n", 2, "Invalid key name '#key'"},
        {"[ ] [key = 1\n", 2, "Invalid key name '[key'"},
        {std::string(65536, 'k') + " = 1\n", 2, "Invalid key name 'kkk"},
        {"= 1\n", 2, "Missing key name"},
        {"\tindented\n", 2, "Indented line outside a text key"},
        {"!define x\n", 2, "Unknown directive '!define'"},
        {"!include\n", 2, "Missing file name after '!include'"},
        {"!include nowhere.inc\n", 2, "Can't read include file"},
        {"!include bad.par\n", 2, "Include cycle"},
        {"Bin:\n\t#BINARY1 11 19 0d4a1185\n\t@@@@\n", 2, "Bad binary value 'Bin': bad Base64 text"},
        {"Bin:\n\t#BINARY1 11 999 0d4a1185\n\teJzLSM3JyVcozy/KSQEAGgsEXQ==\n", 2, "packed size does not match"},
        {"Bin:\n\t#BINARY1 11 19 0d4a1186\n\teJzLSM3JyVcozy/KSQEAGgsEXQ==\n", 2, "checksum does not match"},
        {"Bin:\n\t#BINARY1 12 19 0d4a1185\n\teJzLSM3JyVcozy/KSQEAGgsEXQ==\n", 2, "size does not match"},
        {"Bin:\n\t#BINARY1 99999999 19 0d4a1185\n\teJzLSM3JyVcozy/KSQEAGgsEXQ==\n", 2, "size does not match"},
        {"Bin:\n\t#BINARY1 11 19 0d4a1185\n\teJzLSM3JyVcozy/KSQEAGgsEXQ==\n\tAAAA\n", 2, "bad Base64 text"},
        {"Bin:\n\t#BINARY1 11 22 0d4a1185\n\teJzLSM3JyVcozy/KSQEAGgsEXXh5eg==\n", 2, "data does not unpack"},
        {"Bin:\n\t#BINARY1 -1 19 0d4a1185\n", 2, "bad header line"},
        {"M:\n\t#MATRIX1 2 2\n\t1 2 3\n", 2, "Bad matrix 'M': 3 values for 2x2"},
        {"M:\n\t#MATRIX1 1 2\n\t1 x\n", 2, "'x' is no number"},
        {"", 2, "NUL"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string body = c.body;
        if (strcmp(c.text, "NUL") == 0)
            body = std::string("Nul = a\0b\n", 10);
        std::string text = std::string(INFO_HEADER_LINE "\n") + body + "After = ok\n";
        writeText(dir / "bad.par", text);
        InfoPtr inf;
        const tInfoMsgList* msgs = nullptr;
        int rv = InfoRead(&msgs, inf, (dir / "bad.par").c_str());
        ASSERT_GE(rv, 1);
        ASSERT_EQ(msgs->Count, rv);
        EXPECT_EQ(msgs->Msg[0].Line, c.line);
        EXPECT_NE(std::string(msgs->Msg[0].Text).find(c.text), std::string::npos) << msgs->Msg[0].Text;
        EXPECT_NE(msgs->Msg[0].File, nullptr);
        EXPECT_EQ(str(inf, "After"), "ok");
        /* The broken line is kept: writing the file back keeps it as it was. */
        EXPECT_EQ(infoRender(inf), text);
    }
    /* The longest name the format holds. */
    const std::string longest(65535, 'k');
    const std::string text = std::string(INFO_HEADER_LINE "\n") + longest + " = 1\n";
    InfoPtr inf;
    ASSERT_EQ(infoReadBuffer(inf, "long.par", text.data(), text.size()), 0);
    EXPECT_EQ(str(inf, longest.c_str()), "1");
    EXPECT_EQ(infoRender(inf), text);
}

/* NUL characters and named values are searched for once per file, not per line: lines with a
 * NUL among good ones, and '$' in comments, names, values and text lines, each where another
 * came before it or none did. */
TEST(InfoRead, NulLinesAndNamedValuesAnywhere)
{
    const std::string text = std::string(INFO_HEADER_LINE "\n") +
                             "A = plain\n"
                             "B = $X=1\n"
                             "# $ in a comment\n"
                             "C = plain\n" + std::string("N1 = a\0b\n", 9) +
                             "D$ = 2\n"
                             "T:\n\tq\n\t$X=3\n" + std::string("N2 = \0\n", 7) +
                             "E = $X=4 e   \n"
                             "F = last\n";
    InfoPtr inf;
    ASSERT_EQ(infoReadBuffer(inf, "nul.par", text.data(), text.size()), 2);
    EXPECT_EQ(inf.p->Msgs.Msg[0].Line, 6);
    EXPECT_EQ(inf.p->Msgs.Msg[1].Line, 11);
    const char* const values[][2] = {{"A", "plain"}, {"B", "1"},   {"C", "plain"},
                                     {"D$", "2"},    {"E", "4 e"}, {"F", "last"}};
    for (const auto& v : values)
        EXPECT_EQ(str(inf, v[0]), v[1]) << v[0];
    EXPECT_EQ(lines(inf, "T"), "q|3");
    EXPECT_EQ(InfoGetKeyKind(inf, "N1"), INFO_KEY_NONE);
    EXPECT_EQ(infoRender(inf), text);
}

TEST(InfoRead, MissingHeaderAndUnreadableFiles)
{
    ScratchDir dir;
    writeText(dir / "nohead.par", "a = 1\n");
    InfoPtr inf;
    const tInfoMsgList* msgs = nullptr;
    EXPECT_EQ(InfoRead(&msgs, inf, (dir / "nohead.par").c_str()), 1);
    EXPECT_EQ(msgs->Msg[0].Line, 1);
    EXPECT_EQ(str(inf, "a"), "1");
    /* The writer puts the header in front. */
    EXPECT_EQ(infoRender(inf), INFO_HEADER_LINE "\na = 1\n");

    EXPECT_LT(InfoRead(&msgs, inf, (dir / "none.par").c_str()), 0);
    EXPECT_EQ(msgs->Count, 1);
    EXPECT_LT(InfoRead(nullptr, inf, dir.str().c_str()), 0);
    EXPECT_LT(InfoRead(nullptr, inf, "/dev/zero"), 0);
    EXPECT_EQ(InfoGetKeyKind(inf, "a"), INFO_KEY_NONE);
}

TEST(InfoRead, IncludeIsRelativeToTheIncludingFile)
{
    ScratchDir dir;
    writeText(dir / "a/main.par", INFO_HEADER_LINE "\n!include sub/one.inc\nMain = 1\n");
    writeText(dir / "a/sub/one.inc", "!include ../../two.inc\nOne = 1\n");
    writeText(dir / "two.inc", "Two = 2\nBad line\n");
    InfoPtr inf;
    const tInfoMsgList* msgs = nullptr;
    EXPECT_EQ(InfoRead(&msgs, inf, (dir / "a/main.par").c_str()), 1);
    EXPECT_EQ(msgs->Msg[0].Line, 2);
    EXPECT_NE(std::string(msgs->Msg[0].File).find("two.inc"), std::string::npos);
    EXPECT_EQ(str(inf, "One"), "1");
    EXPECT_EQ(str(inf, "Two"), "2");
    EXPECT_EQ(infoRender(inf), INFO_HEADER_LINE "\n!include sub/one.inc\nMain = 1\n");
}

/* Bounds of one read: the number of files, folders linked to themselves, link loops, size. */
TEST(InfoRead, IncludesAreBounded)
{
    ScratchDir dir;
    /* f0 includes f1 eight times, f1 includes f2 eight times ...: 8^8 files without a bound */
    for (int i = 0; i < 9; i++) {
        std::string t = i == 0 ? INFO_HEADER_LINE "\n" : "";
        for (int k = 0; k < 8 && i < 8; k++)
            t += "!include f" + std::to_string(i + 1) + ".par\n";
        writeText(dir / ("f" + std::to_string(i) + ".par"), t + "K" + std::to_string(i) + " = 1\n");
    }
    writeText(dir / "self/main.par", INFO_HEADER_LINE "\n!include d/main.par\nA = 1\n");
    std::filesystem::create_directory_symlink(".", dir.path / "self/d");
    std::filesystem::create_symlink("loopB", dir.path / "loopA");
    std::filesystem::create_symlink("loopA", dir.path / "loopB");
    writeText(dir / "loop.par", INFO_HEADER_LINE "\n!include loopA\nA = 1\n");
    writeText(dir / "big.par", INFO_HEADER_LINE "\n!include huge.inc\nA = 1\n");
    writeText(dir / "huge.inc", "");
    std::filesystem::resize_file(dir.path / "huge.inc", ((uintmax_t)1 << 30) + 1);   /* sparse */

    struct Case {
        const char* file;
        const char* text;    /* of the one message */
        const char* msgFile; /* where it was found */
        int line;
    } cases[] = {
        {"f0.par", "more than 10000 files read for one parameter file", ".par", 0},
        {"self/main.par", "Include cycle", "self/main.par", 2},
        {"loop.par", strerror(ELOOP), "loop.par", 2},
        {"big.par", "File too large", "big.par", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        InfoPtr inf;
        const tInfoMsgList* msgs = nullptr;
        ASSERT_EQ(InfoRead(&msgs, inf, (dir / c.file).c_str()), 1);
        EXPECT_NE(std::string(msgs->Msg[0].Text).find(c.text), std::string::npos) << msgs->Msg[0].Text;
        EXPECT_NE(std::string(msgs->Msg[0].File).find(c.msgFile), std::string::npos) << msgs->Msg[0].File;
        if (c.line)
            EXPECT_EQ(msgs->Msg[0].Line, c.line);
        else
            EXPECT_GE(msgs->Msg[0].Line, 1);
    }
    /* the bytes of one read: the include that would pass the bound is the message */
    writeText(dir / "bytes.par", INFO_HEADER_LINE "\n!include a.inc\n!include b.inc\n!include c.inc\n");
    writeText(dir / "a.inc", "A = " + std::string(100, 'a') + "\n");
    writeText(dir / "b.inc", "B = " + std::string(100, 'b') + "\n");
    writeText(dir / "c.inc", "C = 1\n");
    infoSetReadBounds(0, 220);
    {
        InfoPtr inf;
        const tInfoMsgList* msgs = nullptr;
        EXPECT_EQ(InfoRead(&msgs, inf, (dir / "bytes.par").c_str()), 1);
        EXPECT_EQ(msgs->Msg[0].Line, 3);
        EXPECT_NE(std::string(msgs->Msg[0].Text).find("'" + dir / "b.inc" + "' not read: more than 220 bytes"),
                  std::string::npos)
            << msgs->Msg[0].Text;
        EXPECT_EQ(str(inf, "A").size(), 100u);
        EXPECT_EQ(str(inf, "C"), "<none>");   /* no include after the bound */
    }
    infoSetReadBounds(0, 0);

    /* the main file itself is refused from its size */
    InfoPtr inf;
    const tInfoMsgList* msgs = nullptr;
    EXPECT_EQ(InfoRead(&msgs, inf, (dir / "huge.inc").c_str()), -EFBIG);
    EXPECT_NE(std::string(msgs->Msg[0].Text).find("File too large"), std::string::npos);
}

TEST(InfoRead, LoneCarriageReturnEndsALine)
{
    ScratchDir dir;
    struct Case {
        std::string text;
        const char* keys;   /* "A,B" read from it */
        std::string written;
    } cases[] = {
        {INFO_HEADER_LINE "\rA = 1\rB = 2\r", "1,2", INFO_HEADER_LINE "\nA = 1\nB = 2\n"},
        {INFO_HEADER_LINE "\r\nA = 1\r\r\nB = 2", "1,2", INFO_HEADER_LINE "\nA = 1\nB = 2\n"},
        {INFO_HEADER_LINE "\nA = 1\r\rB = 2\n", "1,2", INFO_HEADER_LINE "\nA = 1\n\nB = 2\n"},
        {INFO_HEADER_LINE "\nT:\r\tx\r\ty\rB = 2\r", "<none>,2", INFO_HEADER_LINE "\nT:\n\tx\n\ty\nB = 2\n"},
        /* in an included file: one key must not swallow the rest */
        {INFO_HEADER_LINE "\n!include cr.inc\n", "1,2", INFO_HEADER_LINE "\n!include cr.inc\n"},
    };
    writeText(dir / "cr.inc", "A = 1\rB = 2\r");
    for (auto& c : cases) {
        SCOPED_TRACE(c.written);
        writeText(dir / "f.par", c.text);
        InfoPtr inf;
        const tInfoMsgList* msgs = nullptr;
        ASSERT_EQ(InfoRead(&msgs, inf, (dir / "f.par").c_str()), 0) << msgs->Msg[0].Text;
        EXPECT_EQ(str(inf, "A") + "," + str(inf, "B"), c.keys);
        EXPECT_EQ(infoRender(inf), c.written);
    }
    InfoPtr inf;
    writeText(dir / "f.par", INFO_HEADER_LINE "\rT:\r\tx\r\ty\r");
    ASSERT_EQ(InfoRead(nullptr, inf, (dir / "f.par").c_str()), 0);
    EXPECT_EQ(lines(inf, "T"), "x|y");
    writeText(dir / "h.par", INFO_HEADER_LINE "\rFileIdent = Kestrion-TestRun 9\rNext = 1");
    EXPECT_EQ(InfoReadHead(inf, (dir / "h.par").c_str(), 4096), 0);
    EXPECT_EQ(str(inf, "FileIdent"), "Kestrion-TestRun 9");
}

TEST(InfoRead, HeadReadsWholeLinesOnly)
{
    ScratchDir dir;
    writeText(dir / "f.par", INFO_HEADER_LINE "\nFileIdent = Kestrion-SuspKnC-McPherson 9\nNext = 123456\n");
    InfoPtr inf;
    int upTo = (int)strlen(INFO_HEADER_LINE "\nFileIdent = Kestrion-SuspKnC-McPherson 9\nNext = 12");
    EXPECT_EQ(InfoReadHead(inf, (dir / "f.par").c_str(), upTo), 0);
    EXPECT_EQ(str(inf, "FileIdent"), "Kestrion-SuspKnC-McPherson 9");
    EXPECT_EQ(InfoGetKeyKind(inf, "Next"), INFO_KEY_NONE);
    EXPECT_EQ(InfoReadHead(inf, (dir / "f.par").c_str(), 4096), 0);
    EXPECT_EQ(str(inf, "Next"), "123456");
    EXPECT_LT(InfoReadHead(inf, (dir / "nope.par").c_str(), 100), 0);
}

TEST(InfoBinary, RoundTripThroughTheFile)
{
    ScratchDir dir;
    std::vector<unsigned char> data(100000);
    uint32_t x = 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = (unsigned char)(x >> 24);
    }
    InfoPtr inf;
    ASSERT_EQ(InfoSetBinary(inf, "Data", data.data(), (int)data.size()), 0);
    ASSERT_EQ(InfoSetBinary(inf, "None", nullptr, 0), 0);
    ASSERT_EQ(InfoWrite(inf, (dir / "b.par").c_str()), 0);
    InfoPtr back;
    ASSERT_EQ(InfoRead(nullptr, back, (dir / "b.par").c_str()), 0);
    tInfoKey* k = infoFind(back, "Data");
    ASSERT_NE(k, nullptr);
    for (size_t i = 1; i < k->lines().size(); i++)
        EXPECT_LE(strlen(k->lines()[i]), 76u);
    std::vector<unsigned char> out;
    ASSERT_TRUE(infoBinaryDecode(k->lines(), &out, nullptr));
    EXPECT_EQ(out, data);
    EXPECT_EQ(InfoGetKeyKind(back, "None"), INFO_KEY_TEXT);
    EXPECT_EQ(lines(back, "None"), "");
}

TEST(InfoNamedValues, ExpansionSwitchAndGlobalValues)
{
    InfoPtr inf;
    InfoSetString(inf, "W", "$Width=1.85");
    InfoSetString(inf, "L", "a $(Name = \"x \\\"y\\\"\") b $Unknown c$");
    const char* t[] = {"1 $Width=2", nullptr};
    InfoSetText(inf, "T", t);
    EXPECT_EQ(str(inf, "W"), "1.85");
    EXPECT_EQ(str(inf, "L"), "a x \"y\" b $Unknown c$");
    EXPECT_EQ(lines(inf, "T"), "1 2");

    const char* before = nullptr;
    InfoGetString(&before, inf, "W");
    ASSERT_EQ(InfoSetNamedValue("Width", "2.5"), 0);
    EXPECT_EQ(str(inf, "W"), "2.5");
    EXPECT_EQ(lines(inf, "T"), "1 2.5");
    EXPECT_STREQ(before, "1.85");   /* handed out earlier: still valid */
    EXPECT_EQ(InfoSetNamedValue("bad name", "1"), -1);
    InfoSetNamedValue("Apple", "1");
    EXPECT_EQ(InfoGetNamedValueCount(), 2);
    const char *name, *value;
    ASSERT_EQ(InfoGetNamedValueByIndex(0, &name, &value), 0);
    EXPECT_STREQ(name, "Apple");
    EXPECT_EQ(InfoGetNamedValueByIndex(2, &name, &value), -1);

    InfoSetNamedValueExpansion(0);
    EXPECT_EQ(str(inf, "W"), "$Width=1.85");
    InfoSetNamedValueExpansion(1);
    InfoClearNamedValues();
    EXPECT_EQ(str(inf, "W"), "1.85");
    EXPECT_EQ(InfoGetNamedValueCount(), 0);
}

TEST(InfoOverrides, UntaggedOnReadTaggedOnTag)
{
    ScratchDir dir;
    writeText(dir / "v.par", INFO_HEADER_LINE "\nMass = 1000\nKind = A\n");
    ASSERT_EQ(InfoSetKeyValue("Kind", "B"), 0);
    ASSERT_EQ(InfoSetKeyValue("Vehicle:Mass", "1200"), 0);
    ASSERT_EQ(InfoSetKeyValue("Trailer:Mass", "5"), 0);
    ASSERT_EQ(InfoSetKeyValue("Text", "l1\nl2"), 0);
    EXPECT_EQ(InfoGetKeyValueCount(), 4);
    const char *key, *value;
    char** lns;
    ASSERT_EQ(InfoGetKeyValueByIndex(0, &key, &value, &lns), 0);
    EXPECT_STREQ(key, "Kind");
    EXPECT_STREQ(value, "B");
    EXPECT_EQ(lns, nullptr);
    ASSERT_EQ(InfoGetKeyValueByIndex(1, &key, &value, &lns), 0);
    EXPECT_STREQ(key, "Text");
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(StrVec_Count(lns), 2);
    StrVec_Free(lns);

    InfoPtr inf;
    ASSERT_EQ(InfoRead(nullptr, inf, (dir / "v.par").c_str()), 0);
    EXPECT_EQ(str(inf, "Kind"), "B");
    EXPECT_EQ(lines(inf, "Text"), "l1|l2");
    EXPECT_EQ(str(inf, "Mass"), "1000");
    InfoAddTag(inf, "Vehicle");
    EXPECT_EQ(str(inf, "Mass"), "1200");

    EXPECT_EQ(InfoRemoveKeyValue("Kind"), 0);
    EXPECT_EQ(InfoRemoveKeyValue("Kind"), -1);
    EXPECT_EQ(InfoRead(nullptr, inf, (dir / "v.par").c_str()), 0);
    EXPECT_EQ(str(inf, "Kind"), "A");
    EXPECT_EQ(str(inf, "Mass"), "1200");   /* tags stay with the object */
    InfoClearKeyValues();
    EXPECT_EQ(InfoGetKeyValueCount(), 0);
}

/* The index through growth, removals and names set again: every live key is found (the filter
 * in front of the slots never hides one), a removed one is not, also where the keys are asked
 * for in order, forwards and backwards (the getters try the keys next to the last one found). */
TEST(InfoKeys, IndexFindsEveryLiveKeyThroughGrowthAndRemoval)
{
    InfoPtr inf;
    const int n = 5000;
    auto name = [](int i) { return "Link." + std::to_string(i) + ".LaneSection.0.Width"; };
    for (int i = 0; i < n; i++)
        ASSERT_EQ(InfoSetString(inf, name(i).c_str(), std::to_string(i).c_str()), 0);
    for (int i = 0; i < n; i += 3)
        InfoRemoveKey(inf, name(i).c_str());
    for (int i = 0; i < n; i += 9)
        InfoSetString(inf, name(i).c_str(), "again");
    for (int i = 0; i < n; i++) {
        const char* v = nullptr;
        const bool live = i % 3 != 0 || i % 9 == 0;
        ASSERT_EQ(InfoGetString(&v, inf, name(i).c_str()) == 0, live) << name(i);
        if (live) {
            EXPECT_STREQ(v, i % 9 == 0 ? "again" : std::to_string(i).c_str());
        }
    }
    ASSERT_EQ(iRenameKey(inf, name(4).c_str(), "Renamed"), 0);
    for (int i = n - 1; i >= 0; i--) {
        const char* v = nullptr;
        const bool live = (i % 3 != 0 || i % 9 == 0) && i != 4;
        ASSERT_EQ(InfoGetString(&v, inf, name(i).c_str()) == 0, live) << name(i);
    }
    const char* v = nullptr;
    ASSERT_EQ(InfoGetString(&v, inf, "Renamed"), 0);
    EXPECT_STREQ(v, "4");
}

TEST(InfoKeys, TombsOfRemovedKeysNeverFillTheIndex)
{
    /* A few live keys and many removed ones: every removal leaves a tomb, and a search of an
     * absent name stops only at a never used slot. */
    InfoPtr inf;
    auto name = [](int i) { return "Obj." + std::to_string(i) + ".Tag"; };
    const int live = 40;
    for (int i = 0; i < live; i++)
        ASSERT_EQ(InfoSetString(inf, name(i).c_str(), "x"), 0);
    for (int i = live; i < 20000; i++) {
        ASSERT_EQ(InfoRemoveKey(inf, name(i - live).c_str()), 0);
        ASSERT_EQ(InfoSetString(inf, name(i).c_str(), std::to_string(i).c_str()), 0);
        ASSERT_EQ(InfoGetKeyKind(inf, name(i - live).c_str()), INFO_KEY_NONE);
        ASSERT_EQ(InfoGetKeyKind(inf, "Obj.Absent"), INFO_KEY_NONE);
    }
    for (int i = 20000 - live; i < 20000; i++)
        EXPECT_EQ(str(inf, name(i).c_str()), std::to_string(i));
}

/* Keys whose hashes share the bucket fill it and the buckets after it (twelve a bucket, in the
 * order inserted), at the table's end around to its start: each is found with its own hash
 * among others of the same byte, through removals from the first bucket, a whole one in the
 * middle and the last of the run, and places freed so are taken again. */
TEST(InfoIndex, RunsOfFullBucketsThroughRemovals)
{
    for (const uint64_t high : {uint64_t(0), uint64_t(0xffffffff)}) {
        tInfoKeys keys;
        tInfoIndex index(keys);
        index.reserve(100);   /* no growth below: it would hash the names themselves */
        std::vector<std::string> names;
        const int n = 60;
        for (int i = 0; i < n; i++)
            names.push_back("Run." + std::to_string(i));
        for (int i = 0; i < n; i++)
            keys.emplace_back().setName(names[i]);
        /* Five bytes over sixty keys: most candidates are told apart by their names. */
        auto hash = [&](int i) { return high << 32 | uint64_t(0x10 + i % 5); };
        for (int i = 0; i < n; i++)
            index.insert(uint32_t(i), hash(i));
        auto live = [&](const std::vector<bool>& gone) {
            for (int i = 0; i < n; i++) {
                const uint32_t got = index.findNum(names[i], hash(i));
                ASSERT_EQ(got, gone[i] ? tInfoKeys::NoKey : uint32_t(i)) << names[i];
            }
            EXPECT_EQ(index.findNum("Run.absent", hash(0)), tInfoKeys::NoKey);
        };
        std::vector<bool> gone(n, false);
        live(gone);
        std::vector<int> out = {0, 3, 11, 12, 30};
        for (int i = 36; i < 48; i++)
            out.push_back(i);
        out.push_back(59);
        for (const int i : out) {
            ASSERT_EQ(index.erase(&keys[size_t(i)], hash(i)), uint32_t(i));
            EXPECT_EQ(index.erase(&keys[size_t(i)], hash(i)), tInfoKeys::NoKey);
            gone[size_t(i)] = true;
            live(gone);
        }
        for (const int i : {59, 0, 30}) {
            index.insert(uint32_t(i), hash(i));
            gone[size_t(i)] = false;
            live(gone);
        }
    }
}

/* An index of a few hundred thousand keys is a table of a huge page and a rest of plain pages,
 * of the size asked for: keys of its last buckets, run on around to its first one, of the rest
 * and of the first huge page are found, also after the table grows. */
TEST(InfoIndex, ALargeTableHoldsKeysToItsLastBucket)
{
    tInfoKeys keys;
    tInfoIndex index(keys);
    index.reserve(300000);   /* 37 500 buckets of 64 bytes: 2 MB and 352 kB */
    std::vector<std::string> names;
    std::vector<uint64_t> hashes;
    /* The bucket of a hash is its high half times the bucket count over 2^32. */
    auto at = [](uint64_t bucket, uint64_t buckets, int i) {
        return (((bucket << 32) + buckets - 1) / buckets) << 32 | uint64_t(0x40 + i % 3);
    };
    for (int i = 0; i < 40; i++) {
        const uint64_t bucket = i < 30 ? 37499 : i < 35 ? 33000 : 5;
        names.push_back("Big." + std::to_string(i));
        hashes.push_back(at(bucket, 37500, i));
    }
    for (size_t i = 0; i < names.size(); i++) {
        keys.emplace_back().setName(names[i]);
        index.insert(uint32_t(i), hashes[i]);
    }
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_EQ(index.findNum(names[i], hashes[i]), uint32_t(i)) << names[i];
    EXPECT_EQ(index.findNum("Big.absent", hashes[0]), tInfoKeys::NoKey);
    for (size_t i = 0; i < 30; i += 7)
        ASSERT_EQ(index.erase(&keys[i], hashes[i]), uint32_t(i));
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_EQ(index.findNum(names[i], hashes[i]), i < 30 && i % 7 == 0 ? tInfoKeys::NoKey : uint32_t(i));
    /* Grown past the huge pages, the names hashed again. */
    index.reserve(700000);
    for (size_t i = 0; i < names.size(); i++)
        ASSERT_EQ(index.find(names[i]) == &keys[i], !(i < 30 && i % 7 == 0)) << names[i];
}

/* A key holds its value's place by its distance from the name: values beyond that distance, of
 * a name of its own or set in memory, and the values of renamed keys read as they were. */
TEST(InfoKeys, ValuesFarFromTheirNamesAndOfRenamedKeys)
{
    const std::string text = INFO_HEADER_LINE "\n"
                             "Near = 1\n"
                             "Far =" + std::string(70000, ' ') + "v far\n"
                             "[P] Q = q\n"
                             "Empty =\n";
    InfoPtr inf;
    ASSERT_EQ(infoReadBuffer(inf, "far.par", text.data(), text.size()), 0);
    EXPECT_EQ(str(inf, "Far"), "v far");
    EXPECT_EQ(str(inf, "P.Q"), "q");
    EXPECT_EQ(str(inf, "Empty"), "");
    EXPECT_EQ(infoRender(inf), text);
    ASSERT_EQ(iRenameKey(inf, "Near", "A.Much.Longer.Name"), 0);
    ASSERT_EQ(iRenameKey(inf, "Far", "F"), 0);
    ASSERT_EQ(iRenameKey(inf, "P.Q", "Q"), 0);
    EXPECT_EQ(str(inf, "A.Much.Longer.Name"), "1");
    EXPECT_EQ(str(inf, "F"), "v far");
    EXPECT_EQ(str(inf, "Q"), "q");
    ASSERT_EQ(InfoSetString(inf, "F", std::string(100000, 'x').c_str()), 0);
    EXPECT_EQ(str(inf, "F"), std::string(100000, 'x'));
    ASSERT_EQ(InfoSetString(inf, "Q", ""), 0);
    EXPECT_EQ(str(inf, "Q"), "");
}

/* A name defined again keeps the place of its first definition among the keys, and its later
 * value; the earlier lines stay in the file. */
TEST(InfoKeys, ANameDefinedAgainKeepsItsFirstPlace)
{
    const std::string text = INFO_HEADER_LINE "\n"
                             "A = 1\n"
                             "B = 2\n"
                             "A:\n\tt1\n\tt2\n"
                             "C = 3\n"
                             "B = 4   \n"
                             "A = 5\n";
    InfoPtr inf;
    ASSERT_EQ(infoReadBuffer(inf, "again.par", text.data(), text.size()), 0);
    std::string names;
    InfoForEachKeyName(
        inf, [](void* ctx, const char* name, size_t len) { *static_cast<std::string*>(ctx) += std::string(name, len) + " "; },
        &names);
    EXPECT_EQ(names, "A B C ");
    EXPECT_EQ(str(inf, "A"), "5");
    EXPECT_EQ(str(inf, "B"), "4");
    EXPECT_EQ(infoRender(inf), text);
    ASSERT_EQ(InfoSetString(inf, "B", "6"), 0);
    EXPECT_EQ(infoRender(inf), replaceOnce(text, "B = 4   \n", "B = 6\n"));
}

TEST(InfoKeys, ADefinitionAgainReplacesAValueOfEitherKind)
{
    /* Each key is defined twice, changing kind or the place of its bytes (own name of a prefix,
     * trailing blanks, named values); the later definition wins and the file writes back as read. */
    const std::string text = INFO_HEADER_LINE "\n"
                             "[Pre.Fix] A:\n\t1 2\n\t3 4\n"
                             "B = b1   \n"
                             "C = $Cv=c1\n"
                             "D:\n\tonly\n"
                             "[Pre.Fix] A = a2   \n"
                             "B:\n\tb2 $Bv=x\n\tb3\n"
                             "C = c2\n"
                             "D:\n";
    InfoPtr inf;
    ASSERT_EQ(infoReadBuffer(inf, "again.par", text.data(), text.size()), 0);
    EXPECT_EQ(str(inf, "Pre.Fix.A"), "a2");
    EXPECT_EQ(lines(inf, "B"), "b2 x|b3");
    EXPECT_EQ(str(inf, "C"), "c2");
    EXPECT_EQ(lines(inf, "D"), "");
    EXPECT_EQ(InfoGetKeyKind(inf, "D"), INFO_KEY_TEXT);
    EXPECT_EQ(infoRender(inf), text);
    /* Set in memory again: the prefix's own name stays with its key. */
    ASSERT_EQ(InfoSetString(inf, "Pre.Fix.A", "a3"), 0);
    const char* const l[] = {"t1", nullptr};
    ASSERT_EQ(InfoSetText(inf, "Pre.Fix.A", l), 0);
    EXPECT_EQ(lines(inf, "Pre.Fix.A"), "t1");
    ASSERT_EQ(InfoSetString(inf, "B", "b4"), 0);
    EXPECT_EQ(str(inf, "B"), "b4");
    char** keys = InfoGetKeyList(inf, "", INFO_KEYLIST_ALL);
    ASSERT_NE(keys, nullptr);
    std::string all;
    for (int i = 0; keys[i]; i++)
        all += std::string(i ? " " : "") + keys[i];
    StrVec_Free(keys);
    EXPECT_EQ(all, "Pre.Fix.A B C D");
}

TEST(InfoKeys, KindsListsAndTables)
{
    InfoPtr inf;
    InfoSetString(inf, "A.x", "1");
    InfoSetString(inf, "A.y.p", "2");
    InfoSetString(inf, "A.y.q", "3");
    InfoSetString(inf, "B", "w1 w2 w3 w4 w5 w6");
    auto join = [](char** l) {
        std::string s;
        for (int i = 0; l && l[i]; i++)
            s += (i ? "," : "") + std::string(l[i]);
        StrVec_Free(l);
        return s;
    };
    EXPECT_EQ(join(InfoGetKeyList(inf, "A", INFO_KEYLIST_CHILDREN)), "A.x,A.y");
    EXPECT_EQ(join(InfoGetKeyList(inf, "A", INFO_KEYLIST_CHILDNAMES)), "x,y");
    EXPECT_EQ(join(InfoGetKeyList(inf, "A.", INFO_KEYLIST_ALL)), "A.x,A.y.p,A.y.q");
    EXPECT_EQ(join(InfoGetKeyList(inf, nullptr, INFO_KEYLIST_CHILDNAMES)), "A,B");
    EXPECT_EQ(InfoGetKeyList(inf, "C", INFO_KEYLIST_ALL), nullptr);

    EXPECT_EQ(join(InfoGetStringTable(inf, "B", 2, nullptr)), "w1,w3,w5,w2,w4,w6");
    EXPECT_EQ(join(InfoGetStringTable(inf, "B", -2, nullptr)), "w1,w2,w3,w4,w5,w6");
    EXPECT_EQ(InfoGetStringTable(inf, "B", 4, nullptr), nullptr);
    EXPECT_EQ(join(InfoGetFixedStringTable(inf, "B", 3, 2)), "w1,w4,w2,w5,w3,w6");
    EXPECT_EQ(InfoGetFixedStringTable(inf, "B", 3, 3), nullptr);

    InfoSetString(inf, "N", "1 2 3 4");
    int rows = 0;
    double* t = InfoGetTable(inf, "N", 2, &rows);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(t[1], 3.0);
    free(t);
    rows = 3;   /* a row count asked for on entry must match */
    EXPECT_EQ(InfoGetTable(inf, "N", 2, &rows), nullptr);

    int i = 0;
    double d = 0;
    const char* s = nullptr;
    EXPECT_EQ(InfoGetInt(&i, inf, "A.x"), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(InfoGetIntDef(&i, inf, "Z", 9), 1);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(InfoGetDoubleDef(&d, inf, "Z", 0.5), 1);
    EXPECT_EQ(InfoGetStringDef(&s, inf, "Z", "def"), 1);
    EXPECT_STREQ(s, "def");
    const char* text[] = {"x", nullptr};
    InfoSetText(inf, "T", text);
    EXPECT_EQ(InfoGetString(&s, inf, "T"), -1);
    EXPECT_EQ(InfoGetStringDef(&s, inf, "T", "def"), -1);
    int32_t l = 5;
    EXPECT_EQ(InfoGetLong(&l, inf, "Z"), -1);
    EXPECT_EQ(l, 5);
    EXPECT_STREQ(InfoGetFileName(inf), "(no associated file)");
}

TEST(InfoFindFile, SearchDirectoriesWithEnvironment)
{
    ScratchDir dir;
    writeText(dir / "d2/Misc/x.par", "x\n");
    setenv("KS_PARAMS_TEST_DIR", dir.str().c_str(), 1);
    const char* dirs[] = {"$(KS_PARAMS_UNDEFINED_VAR)/d2", "$(KS_PARAMS_TEST_DIR)\\d1", "$(KS_PARAMS_TEST_DIR)/d2",
                          nullptr};
    InfoSetSearchDirs(dirs);
    char* p = InfoFindFile("Misc\\x.par", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir / "d2/Misc/x.par");
    free(p);
    EXPECT_EQ(InfoFindFile("Misc/y.par", 0), nullptr);
    p = InfoFindFile((dir / "d2/Misc/x.par").c_str(), 0);
    ASSERT_NE(p, nullptr);
    free(p);
    InfoSetSearchDirs(nullptr);
    unsetenv("KS_PARAMS_TEST_DIR");
}

namespace infoscan_test {

/* The parser's answer for a whole-number key: its value, or nullopt without one or unreadable. */
std::optional<int> parsed(const std::string& path, const char* key)
{
    InfoPtr inf;
    if (InfoRead(nullptr, inf, path.c_str()) < 0 || !iKeyHasValue(inf, key))
        return std::nullopt;
    return iGetIntDef(inf, key, 0);
}

TEST(InfoScanIntKey, AnswersOnlyWhereTheParserGivesTheSameValue)
{
    ScratchDir dir;
    writeText(dir / "inc", "FileVersion = 7\n");
    const std::string H = "#QUORVANT1\n";
    struct Case {
        std::string body;
        bool scanned;   /* the scan answers by itself */
    } cases[] = {
        {H + "FileIdent = x\nFileVersion = 90101\nA:\n\tline\n", true},
        {H + "FileVersion = 90101\r\nB = 1\r\n", true},
        {H + "FileVersion = 90100\rB = 1\r", true},
        {"FileVersion = 5", true},                       /* no header, no final line end */
        {H + "A:\n\tx\nFileVersion = 42\n\tdangling\n", true},
        {H + "FileVersion = 90101\nFileVersion = 90100\n", false},   /* the later one wins */
        {H + " FileVersion = 90100\n", false},
        {H + "FileVersion=90101\n", false},
        {H + "FileVersion = 090101\n", false},           /* strtol reads a leading 0 as octal */
        {H + "FileVersion = 0x16\n", false},
        {H + "FileVersion = 90101 # note\n", false},
        {H + "FileVersion = 90101 \n", false},
        {H + "FileVersion = 1234567890\n", false},       /* clamped by the parser */
        {H + "FileVersion = -1\n", false},
        {H + "FileVersion = $(V)\n", false},
        {H + "FileVersion:\n\t90101\n", false},
        {H + "[ ] FileVersion = 3\nFileVersion = 90101\n", false},
        {H + "!include inc\nFileVersion = 90101\n", false},
        {H + "FileVersion = 90101\n\t!include inc\n", false},
        {H + "# FileVersion = 1\nFileVersion = 90101\n", false},
        {H + "Doc:\n\tFileVersion = 1\nFileVersion = 90101\n", false},
        {H + "XFileVersion = 1\nFileVersion = 90101\n", false},
        {H + std::string("FileVersion = 901\0" "01\n", 20), false},
        {H + "Other = 1\n", false},
        {"", false},
    };
    const std::string path = dir / "f";
    for (const auto& c : cases) {
        writeText(path, c.body);
        int v = -99;
        int r = InfoScanIntKey(path.c_str(), "FileVersion", &v);
        EXPECT_EQ(r, c.scanned ? 1 : 0) << c.body;
        if (r == 1) {
            EXPECT_EQ(std::optional<int>(v), parsed(path, "FileVersion")) << c.body;
        }
    }

    /* An override of the key is applied by the parser only. */
    writeText(path, H + "FileVersion = 90101\n");
    ASSERT_EQ(InfoSetKeyValue("FileVersion", "1"), 0);
    int v = 0;
    EXPECT_EQ(InfoScanIntKey(path.c_str(), "FileVersion", &v), 0);
    EXPECT_EQ(parsed(path, "FileVersion"), std::optional<int>(1));
    InfoRemoveKeyValue("FileVersion");
    ASSERT_EQ(InfoSetKeyValue("Other", "1"), 0);
    EXPECT_EQ(InfoScanIntKey(path.c_str(), "FileVersion", &v), 1);
    EXPECT_EQ(v, 90101);
    InfoRemoveKeyValue("Other");

    /* Unreadable: the parser's negative value. */
    EXPECT_EQ(InfoScanIntKey((dir / "missing").c_str(), "FileVersion", &v), -ENOENT);
    EXPECT_EQ(InfoScanIntKey(dir.str().c_str(), "FileVersion", &v), -EISDIR);
    EXPECT_EQ(InfoScanIntKey("", "FileVersion", &v), 0);
}

} // namespace infoscan_test
