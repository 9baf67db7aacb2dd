// Scanning streams: each call leaves the stream right after the last unit used, the byte-order mark at position
// 0, streams without a position (pipes), and standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "bounds_checked.h"

namespace {

// A temporary file with the given bytes, open for reading; removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        path_ = testing::TempDir() + "bounds_scan_file_XXXXXX";
        int fd = mkstemp(&path_[0]);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        file_ = fopen(path_.c_str(), "r");
        EXPECT_NE(file_, nullptr);
    }
    ~TempFile() {
        if (file_ != nullptr)
            fclose(file_);
        unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    FILE* get() const { return file_; }

private:
    std::string path_;
    FILE* file_ = nullptr;
};

// The stream's buffer decides how often the platform refills it, and where a given-back unit must go: default,
// a tiny buffer that a field crosses, and no buffer at all.
struct Buffering {
    const char* name;
    int mode;  // -1: as opened
    size_t size;
};

const Buffering BUFFERINGS[] = {{"default", -1, 0}, {"tiny buffer", _IOFBF, 4}, {"unbuffered", _IONBF, 0}};

bool Apply(const Buffering& b, FILE* file) {
    return b.mode < 0 || setvbuf(file, nullptr, b.mode, b.size) == 0;
}

std::string WideBytes(const wchar_t* text) {
    return std::string(reinterpret_cast<const char*>(text), wcslen(text) * sizeof(wchar_t));
}

TEST(ScanFile, ANumberAcrossTheBlockBoundaryIsReadWhole) {
    // Put the number across every boundary near 1024 bytes, the size a stream buffer or a read-ahead block
    // commonly has.
    for (const Buffering& b : BUFFERINGS) {
        for (size_t spaces = 1015; spaces <= 1032; ++spaces) {
            SCOPED_TRACE(std::string(b.name) + ", number at byte " + std::to_string(spaces));
            TempFile file(std::string(spaces, ' ') + "123456789 77");
            ASSERT_TRUE(Apply(b, file.get()));
            int value = 0;
            EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
            EXPECT_EQ(value, 123456789);
            EXPECT_EQ(ftell(file.get()), static_cast<long>(spaces + 9));
            EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
            EXPECT_EQ(value, 77);
        }
    }
}

TEST(ScanFile, AStringLongerThanABlockIsReadWhole) {
    for (const Buffering& b : BUFFERINGS) {
        SCOPED_TRACE(b.name);
        const std::string word(3000, 'w');
        TempFile file(word + " tail");
        ASSERT_TRUE(Apply(b, file.get()));
        std::string buffer(4000, '\0');
        EXPECT_EQ(fscanf_s(file.get(), "%s", &buffer[0], 4000U), 1);
        EXPECT_EQ(strlen(buffer.c_str()), 3000U);
        EXPECT_EQ(ftell(file.get()), 3000);
        char tail[8];
        EXPECT_EQ(fscanf_s(file.get(), "%s", tail, 8U), 1);
        EXPECT_STREQ(tail, "tail");
    }
}

TEST(ScanFile, EachCallLeavesTheStreamRightAfterTheLastUnitUsed) {
    const std::string text = "12 34 abc 5.5 xyz";
    for (const Buffering& b : BUFFERINGS) {
        SCOPED_TRACE(b.name);
        TempFile file(text);
        ASSERT_TRUE(Apply(b, file.get()));
        int first = 0;
        int second = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%d", &first), 1);
        EXPECT_EQ(ftell(file.get()), 2);
        EXPECT_EQ(fscanf_s(file.get(), "%d", &second), 1);
        EXPECT_EQ(first, 12);
        EXPECT_EQ(second, 34);
        EXPECT_EQ(ftell(file.get()), 5);
        EXPECT_EQ(fgetc(file.get()), ' ');  // the platform's own reads continue there
        char word[8];
        EXPECT_EQ(fscanf_s(file.get(), "%s", word, 8U), 1);
        EXPECT_STREQ(word, "abc");
        EXPECT_EQ(ftell(file.get()), 9);
        double value = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%lf", &value), 1);
        EXPECT_EQ(value, 5.5);
        EXPECT_EQ(ftell(file.get()), 13);
        // A failing conversion: white space is consumed, the offending unit is not.
        EXPECT_EQ(fscanf_s(file.get(), "%d", &first), 0);
        EXPECT_EQ(ftell(file.get()), 14);
        EXPECT_EQ(fgetc(file.get()), 'x');
        // At the end of input the stream is at the end and the next call reports end of input.
        EXPECT_EQ(fscanf_s(file.get(), "%s", word, 8U), 1);
        EXPECT_STREQ(word, "yz");
        EXPECT_EQ(ftell(file.get()), static_cast<long>(text.size()));
        EXPECT_EQ(fscanf_s(file.get(), "%s", word, 8U), -1);
    }
}

TEST(ScanFile, APushedBackCharacterIsReadFirst) {
    TempFile file("34 56");
    ASSERT_EQ(fgetc(file.get()), '3');
    ASSERT_EQ(ungetc('1', file.get()), '1');
    int value = 0;
    EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
    EXPECT_EQ(value, 14);
    EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
    EXPECT_EQ(value, 56);
}

TEST(ScanFile, AByteOrderMarkIsDroppedOnlyAtPositionZero) {
    for (const Buffering& b : BUFFERINGS) {
        SCOPED_TRACE(b.name);
        TempFile file(
            "\xEF\xBB\xBF"
            "12 34");
        ASSERT_TRUE(Apply(b, file.get()));
        int value = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
        EXPECT_EQ(value, 12);
        EXPECT_EQ(ftell(file.get()), 5);
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
        EXPECT_EQ(value, 34);
    }
    {
        // Further on, the same bytes are input like any other.
        TempFile file(
            "12 \xEF\xBB\xBF"
            "34");
        int value = 0;
        unsigned char mark[3] = {0, 0, 0};
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
        EXPECT_EQ(fscanf_s(file.get(), " %3c", mark, 3U), 1);
        EXPECT_EQ(mark[0], 0xEF);
        EXPECT_EQ(mark[2], 0xBF);
    }
    {
        // Not at position 0 either when the caller has read before.
        TempFile file(
            "ab\xEF\xBB\xBF"
            "7");
        fgetc(file.get());
        fgetc(file.get());
        int value = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 0);
        EXPECT_EQ(fgetc(file.get()), 0xEF);
    }
    for (const char* start : {"\xEF\xBBz", "\xEF\xBB",
                              "\xEF"
                              "A",
                              "\xEF"}) {
        // Bytes that only start like a mark stay input, whether used or left for the next read.
        SCOPED_TRACE(testing::PrintToString(start));
        TempFile file(start);
        char bytes[3];
        EXPECT_EQ(fscanf_s(file.get(), "%3c", bytes, 3U), 1);
        EXPECT_EQ(std::string(bytes, strlen(start)), start);
        rewind(file.get());
        int value = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 0);
        EXPECT_EQ(ftell(file.get()), 0);
        EXPECT_EQ(fgetc(file.get()), 0xEF);
    }
    {
        TempFile file("12");
        int value = 0;
        EXPECT_EQ(fscanf_s(file.get(), "%d", &value), 1);
        EXPECT_EQ(value, 12);
    }
}

TEST(ScanFile, AnEmptyFileReportsEndOfInput) {
    TempFile file("");
    int value = 7;
    EXPECT_EQ(fscanf_s(file.get(), "%d", &value), -1);
    EXPECT_EQ(value, 7);
}

TEST(ScanFile, WideFilesAreReadAsRawWideUnits) {
    {
        TempFile file("\xFF\xFE" + WideBytes(L"12 34"));
        int value = 0;
        EXPECT_EQ(fwscanf_s(file.get(), L"%d", &value), 1);
        EXPECT_EQ(value, 12);
        EXPECT_EQ(ftell(file.get()), static_cast<long>(2 + 2 * sizeof(wchar_t)));
        EXPECT_EQ(fwscanf_s(file.get(), L"%d", &value), 1);
        EXPECT_EQ(value, 34);
    }
    for (size_t stray = 1; stray < sizeof(wchar_t); ++stray) {
        // The bytes of an incomplete last unit are no input; the stream is left in front of them.
        SCOPED_TRACE(std::to_string(stray) + " stray bytes");
        TempFile file(WideBytes(L"7") + std::string(stray, '\x35'));
        int value = 0;
        EXPECT_EQ(fwscanf_s(file.get(), L"%d", &value), 1);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(ftell(file.get()), static_cast<long>(sizeof(wchar_t)));
    }
    for (size_t spaces = 252; spaces <= 260; ++spaces) {
        SCOPED_TRACE("wide number at unit " + std::to_string(spaces));
        TempFile file(WideBytes((std::wstring(spaces, L' ') + L"123456789 5").c_str()));
        int value = 0;
        EXPECT_EQ(fwscanf_s(file.get(), L"%d", &value), 1);
        EXPECT_EQ(value, 123456789);
        EXPECT_EQ(ftell(file.get()), static_cast<long>((spaces + 9) * sizeof(wchar_t)));
        EXPECT_EQ(fwscanf_s(file.get(), L"%d", &value), 1);
        EXPECT_EQ(value, 5);
    }
}

// A pipe's position cannot be read: the next read still continues right after the last character used, and a
// byte-order mark is input like any other byte.
FILE* PipeWith(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    if (!written && in != nullptr) {
        fclose(in);
        return nullptr;
    }
    return in;
}

TEST(ScanFile, APipeIsReadUpToTheLastCharacterUsed) {
    for (const Buffering& b : BUFFERINGS) {
        SCOPED_TRACE(b.name);
        FILE* in = PipeWith("12 34 56 rest");
        ASSERT_NE(in, nullptr);
        ASSERT_TRUE(Apply(b, in));
        int a = 0;
        int b2 = 0;
        int c = 0;
        EXPECT_EQ(fscanf_s(in, "%d", &a), 1);
        EXPECT_EQ(fgetc(in), ' ');
        EXPECT_EQ(fscanf_s(in, "%d %d", &b2, &c), 2);
        char word[8];
        EXPECT_EQ(fscanf_s(in, "%s", word, 8U), 1);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b2, 34);
        EXPECT_EQ(c, 56);
        EXPECT_STREQ(word, "rest");
        EXPECT_EQ(fscanf_s(in, "%d", &a), -1);
        fclose(in);

        in = PipeWith(
            "\xEF\xBB\xBF"
            "9");
        ASSERT_NE(in, nullptr);
        ASSERT_TRUE(Apply(b, in));
        unsigned char mark[3] = {0, 0, 0};
        EXPECT_EQ(fscanf_s(in, "%3c%d", mark, 3U, &a), 2);
        EXPECT_EQ(mark[0], 0xEF);
        EXPECT_EQ(a, 9);
        fclose(in);
    }
}

// Runs `body` in a child whose standard input is a pipe holding `input`; returns what the child wrote to its
// result pipe.
template <typename Body>
std::string RunWithStandardInput(const std::string& input, Body body) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return "pipe failed";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        const std::string result = body();
        ssize_t written = write(out[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(in[0]);
    close(out[1]);
    ssize_t written = write(in[1], input.data(), input.size());
    close(in[1]);
    std::string result;
    char chunk[256];
    ssize_t got;
    while ((got = read(out[0], chunk, sizeof(chunk))) > 0)
        result.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (written != static_cast<ssize_t>(input.size()))
        return "write failed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

TEST(ScanStandardInput, ScanfReadsStandardInputCharacterByCharacter) {
    const std::string result = RunWithStandardInput("42 word 7\n", [] {
        int number = 0;
        char word[8] = "";
        const int first = scanf_s("%d %s", &number, word, 8U);
        const int next = getchar();  // the platform continues right after the last character used
        int seven = 0;
        const int second = scanf_s("%d", &seven);
        const int end = scanf_s("%d", &seven);
        return std::to_string(first) + " " + std::to_string(number) + " " + word + " [" +
               std::string(1, static_cast<char>(next)) + "] " + std::to_string(second) + " " + std::to_string(seven) +
               " " + std::to_string(end);
    });
    EXPECT_EQ(result, "2 42 word [ ] 1 7 -1");
}

TEST(ScanStandardInput, FscanfOnStandardInputBehavesAsScanf) {
    const std::string result = RunWithStandardInput("5 6", [] {
        int a = 0;
        int b = 0;
        const int first = fscanf_s(stdin, "%d", &a);
        const int second = scanf_s("%d", &b);
        return std::to_string(first) + " " + std::to_string(a) + " " + std::to_string(second) + " " + std::to_string(b);
    });
    EXPECT_EQ(result, "1 5 1 6");
}

TEST(ScanStandardInput, WideScanfReadsStandardInput) {
    const std::string result = RunWithStandardInput("12 ab", [] {
        int number = 0;
        wchar_t word[4] = L"";
        const int count = wscanf_s(L"%d %ls", &number, word, 4U);
        return std::to_string(count) + " " + std::to_string(number) + " " + std::to_string(static_cast<int>(word[0])) +
               " " + std::to_string(static_cast<int>(word[1]));
    });
    EXPECT_EQ(result, "2 12 97 98");
}

}  // namespace
