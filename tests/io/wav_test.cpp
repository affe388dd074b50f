// WAV files and sound in a fresh temporary directory: the exact bytes
// written, files made by an independent writer read back, damaged files,
// and the images handed to the wave player.
#include "test_support.hpp"

#include "io/wav.hpp"
#include "temp_dir.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// One reference file made by another writer: its bytes as hex, the layout it declares, and the
// samples expected back, interleaved frame by frame.
struct wav_reference {
    const char* what;
    const char* hex;
    int channels;
    int fs;
    int bits;
    std::vector<double> samples;
};
// Filled from the included data table; each entry is read back by
// FilesOfAnIndependentWriterReadBack.
const std::vector<wav_reference> references = {
#include "data/wav_reference.inc"
};

// Turns each pair of hex digits into one byte; a lone trailing digit is dropped because the loop
// needs two characters, and std::stoi throws on a pair that is not hex.
std::string unhex(const char* hex)
{
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

// Little-endian 32-bit read; the top byte is widened to uint32 before the shift by 24 so it cannot
// land in the sign bit of an int.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// Little-endian 16-bit read turned signed through int16_t, so bytes 0x00 0x80 give -32768.
int s16(const std::string& b, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The 44 header bytes for the given layout and data size.
std::string header(int channels, std::uint32_t fs, int bits, std::uint32_t data_bytes)
{
    // Layout: "RIFF", total size, "WAVE", a 16-byte PCM fmt chunk, then the "data" tag and size;
    // channels sit at offset 22 and bits at 34, which the damaged-file test overwrites.
    std::string h = "RIFF";
    auto put = [&h](std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            h += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // The RIFF size counts the 36 header bytes after it plus the data, but no pad byte: 3 data
    // bytes give 39.
    put(36 + data_bytes, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(fs, 4);
    // Byte rate, then block align: for stereo 16-bit at 8000 Hz, 8000 * 4 = 32000 and 4.
    put(fs * static_cast<std::uint32_t>(channels * bits / 8), 4);
    put(static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(static_cast<std::uint32_t>(bits), 2);
    h += "data";
    put(data_bytes, 4);
    return h;
}

// Every warning raised during a test, in order; SetUp empties it.
std::vector<std::string> warnings;
void record_warning(const char* text) { warnings.emplace_back(text ? text : ""); }

std::vector<std::string> played;
// Keeps a copy of each image handed to the player so tests can compare it byte for byte.
int recording_player(const unsigned char* image, std::size_t bytes)
{
    played.emplace_back(reinterpret_cast<const char*>(image), bytes);
    return 1;
}

class Wav : public ::testing::Test {
protected:
    // Swaps in the recording warning handler and player; TearDown puts back the saved ones so
    // other tests see the real hooks.
    void SetUp() override
    {
        warnings.clear();
        played.clear();
        previous = qv_set_warning_handler(record_warning);
        saved_player = wave_player;
        wave_player = recording_player;
    }
    void TearDown() override
    {
        qv_set_warning_handler(previous);
        wave_player = saved_player;
    }
    static Mm t(const char* s) { return test::text(s); }

    test::temp_dir tmp;
    qv_text_handler previous = nullptr;
    wave_player_t saved_player = nullptr;
};

TEST_F(Wav, WavwriteWritesTheExactBytes)
{
    // The name has no extension, and the file is expected as a.wav: 44 header bytes plus three
    // 16-bit samples at the default 8000 Hz.
    wavwrite(test::row({0, 0.5, -0.5}), t("a"));
    const std::string a = tmp.read("a.wav");
    ASSERT_EQ(a.size(), 50u);
    EXPECT_EQ(a.substr(0, 44), header(1, 8000, 16, 6));
    EXPECT_EQ(s16(a, 44), 0);
    EXPECT_EQ(s16(a, 46), 16383);
    EXPECT_EQ(s16(a, 48), -16384);

    // At 8 bits, 0 becomes 0x80, 0.5 becomes 0xc0 and -1 becomes 0x00, then one zero pad byte
    // makes the odd 3-byte data even.
    wavwrite(test::row({0, 0.5, -1}), Mm(11025.0), Mm(8.0), t("b.wav"));
    const std::string b = tmp.read("b.wav");
    ASSERT_EQ(b.size(), 48u) << "a pad byte follows odd data";
    EXPECT_EQ(u32(b, 4), 39u);
    EXPECT_EQ(b.substr(0, 44), header(1, 11025, 8, 3));
    EXPECT_EQ(b.substr(44), std::string("\x80\xc0\x00\x00", 4));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Wav, SampleCodesAtTheEdges)
{
    // Each case gives a sample, a width and the code expected in the data; the 8-bit codes are
    // unsigned with 0 at 128.
    struct Case {
        double y;
        int bits;
        int code;
    };
    // Just below 1 and at 1 both give the top 8-bit code 255, and -0.99609375 gives 1, one above
    // the code for -1.
    const std::vector<Case> cases = {
        {-1, 16, -32768}, {1, 16, 32767}, {0, 16, 0}, {-1, 8, 0}, {0, 8, 128}, {0.5, 8, 192},
        {0.99609375, 8, 255}, {1, 8, 255}, {0.9921875, 8, 255}, {-0.99609375, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + " at " + std::to_string(c.bits));
        // A single mono sample at 8000 Hz, so the image is the header followed by one or two
        // bytes.
        const std::vector<unsigned char> image = wave_image(&c.y, 1, 1, 8000, c.bits);
        ASSERT_EQ(image.size(), 44u + c.bits / 8);
        const int code = c.bits == 8 ? image[44] : static_cast<std::int16_t>(image[44] | image[45] << 8);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(Wav, OutOfRangeSamplesAreClippedWithAWarning)
{
    // Column-major 2×2 input; all three bad values together raise a single warning.
    wavwrite(test::real(2, 2, {1.2, NAN, -3, 0}), t("c"));
    const std::string c = tmp.read("c.wav");
    ASSERT_EQ(c.size(), 44u + 8);
    EXPECT_EQ(c.substr(0, 44), header(2, 8000, 16, 8));
    // Frames interleave the two columns: (1.2, -3), (NaN, 0).
    EXPECT_EQ(s16(c, 44), 32767);
    EXPECT_EQ(s16(c, 46), -32768);
    // NaN is expected to come out as the lowest 16-bit code.
    EXPECT_EQ(s16(c, 48), -32768);
    EXPECT_EQ(s16(c, 50), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"wavwrite: some data values were outside the [-1,1] range"});
}

TEST_F(Wav, WavwriteRejectsBadShapesAndBitCountsBeforeMakingAFile)
{
    // Three columns is neither mono nor stereo; both checks must fail before the file is created,
    // which the exists tests below confirm.
    EXPECT_ERROR(wavwrite(test::real(2, 3, {0, 0, 0, 0, 0, 0}), t("d")),
                 "wavwrite: input data is neither mono nor stereo");
    EXPECT_ERROR(wavwrite(test::row({0, 0.1}), Mm(8000.0), Mm(12.0), t("e")),
                 "wavwrite: number of bits per sample must be 8 or 16");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "d.wav"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "e.wav"));
    // The directory does not exist, so opening the file fails.
    EXPECT_ERROR(wavwrite(Mm(0.0), t("no/such/dir/f")), "wavwrite: could not write file");
    // A single argument, with no file name, is refused.
    EXPECT_ERROR(wavwrite(Mm(0.0)), "wavwrite does not accept 1 input");
}

TEST_F(Wav, FilesOfAnIndependentWriterReadBack)
{
    for (const wav_reference& r : references) {
        SCOPED_TRACE(r.what);
        // Every entry is written under the same name; wavread then finds it without the extension.
        tmp.write("ref.wav", unhex(r.hex));
        Mm y, fs, bits;
        wavread(t("ref"), i_o, y, fs, bits);
        // The reference samples are interleaved while y is column-major, hence f * channels + c on
        // one side and f + c * frames on the other.
        const int frames = static_cast<int>(r.samples.size()) / r.channels;
        EXPECT_EQ(test::extents(y), (std::vector<int>{frames, r.channels}));
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < r.channels; ++c)
                EXPECT_BITS_EQ(test::at(y, f + c * frames), r.samples[static_cast<std::size_t>(f * r.channels + c)]);
        EXPECT_EQ(test::at(fs, 0), r.fs);
        EXPECT_EQ(test::at(bits, 0), r.bits);
    }
}

TEST_F(Wav, WhatIsWrittenReadsBack)
{
    const std::vector<double> left = {-1, -0.25, 0, 0.5, 1};
    // Column-major: the first five values are the left channel, the next five the right.
    Mm y = test::real(5, 2, {-1, -0.25, 0, 0.5, 1, 0.125, 0.25, -0.75, 0, 0.9});
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        wavwrite(y, Mm(22050.0), Mm(bits), t("r.wav"));
        Mm back, fs, b;
        wavread(t("r.wav"), i_o, back, fs, b);
        EXPECT_EQ(test::extents(back), (std::vector<int>{5, 2}));
        // Each value may move by up to one quantization step: 1/128 at 8 bits, 1/32767.5 at 16.
        const double step = bits == 8 ? 1.0 / 128 : 1.0 / 32767.5;
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(test::at(back, k), test::at(y, k), step) << k;
        EXPECT_EQ(test::at(fs, 0), 22050);
        EXPECT_EQ(test::at(b, 0), bits);
    }
}

TEST_F(Wav, DamagedFilesRaiseTheirMessages)
{
    // A valid 8-bit mono file with two silent samples; each case below damages one part of it.
    const std::string good = header(1, 8000, 8, 2) + "\x80\x80";
    std::string no_channels = good;
    // Zero channels is expected to make the fmt chunk count as not found.
    no_channels[22] = 0;
    std::string twelve_bits = good;
    twelve_bits[34] = 12;
    // Ends the fmt chunk at byte 36 and follows it with a 2-byte chunk named "junk" holding the
    // samples, so no data chunk exists.
    std::string no_data = good.substr(0, 36) + "junk" + std::string("\x02\0\0\0", 4) + "\x80\x80";
    // The junk chunk claims 0xFFFFFFFF bytes, so skipping it runs off the end of the file.
    std::string huge_chunk = good.substr(0, 36) + "junk" + std::string("\xff\xff\xff\xff", 4);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Thirty bytes stop inside the fmt chunk before the bits field at 34, so that check fails
    // first; 36 bytes end right after fmt, so the data search fails instead.
    const std::vector<Case> cases = {
        {"empty", "", "wavread: 'RIFF' not found"},
        {"not RIFF", "RIFX" + good.substr(4), "wavread: 'RIFF' not found"},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), "wavread: 'WAVE' not found"},
        {"no fmt", good.substr(0, 12) + "LIST" + good.substr(16), "wavread: 'fmt ' not found"},
        {"no channels", no_channels, "wavread: 'fmt ' not found"},
        {"12 bits", twelve_bits, "wavread: number of bits per sample must be 8 or 16"},
        {"no data chunk", no_data, "wavread: 'data' not found"},
        {"a chunk past the end", huge_chunk, "wavread: 'data' not found"},
        {"a header cut short", good.substr(0, 30), "wavread: number of bits per sample must be 8 or 16"},
        {"a header without chunks", good.substr(0, 36), "wavread: 'data' not found"},
    };
    // Each case reuses bad.wav, overwriting the previous bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tmp.write("bad.wav", c.bytes);
        EXPECT_ERROR(wavread(t("bad.wav")), c.message);
    }
    EXPECT_ERROR(wavread(t("missing")), "wavrwad: could not read file");
    // Every file was closed on the way out: the directory can go.
    std::filesystem::remove(tmp.path() / "bad.wav");
}

// A data chunk that claims more bytes than the file holds gives the whole
// frames that are there, as Python's wave reads them: a file cut inside a
// frame, at every byte of the last frame, for each width and channel
// count, never gives a sample made up for the missing bytes. Widths other
// than 8 and 16 bits are refused wherever the file is cut.
TEST_F(Wav, AFileCutInsideAFrameGivesItsWholeFramesOnly)
{
    // One cut file from the included table: hex bytes, declared layout, whole frames expected and
    // their interleaved samples.
    struct cut_reference {
        const char* what;
        const char* hex;
        int channels;
        int bits;
        int frames;  // Python's whole frames
        std::vector<double> samples;
    };
    const std::vector<cut_reference> cuts = {
#include "data/wav_cut_reference.inc"
    };
    for (const cut_reference& c : cuts) {
        SCOPED_TRACE(c.what);
        tmp.write("cut.wav", unhex(c.hex));
        // Widths other than 8 and 16 are expected to fail with the bits message however much of
        // the file is present.
        if (c.bits != 8 && c.bits != 16) {
            EXPECT_ERROR(wavread(t("cut.wav")), "wavread: number of bits per sample must be 8 or 16");
            continue;
        }
        Mm y;
        // Any error is captured as text, so a failing read shows its message here instead of
        // aborting the loop.
        ASSERT_EQ(test::error_of([&] { y = wavread(t("cut.wav")); }), "");
        ASSERT_EQ(test::extents(y), (std::vector<int>{c.frames, c.channels}));
        for (int f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_BITS_EQ(test::at(y, f + ch * c.frames), c.samples[static_cast<std::size_t>(f * c.channels + ch)]);
    }
    // The file of the report: 8-bit stereo whose data chunk claims 1000
    // bytes and holds 5 samples gives its 2 whole frames.
    tmp.write("short.wav", header(2, 8000, 8, 1000) + std::string("\x10\x20\x30\x40\x50", 5));
    // Of the five bytes, 0x10 0x20 and 0x30 0x40 form two frames; the fifth byte, 0x50, is half a
    // frame and is dropped.
    Mm y = wavread(t("short.wav"));
    // Values come column-major, left channel first: 16 and 48, then 32 and 64, each byte mapped as
    // b/128 - 1.
    EXPECT_EQ(test::values(y), (std::vector<double>{16 / 128.0 - 1, 48 / 128.0 - 1, 32 / 128.0 - 1, 64 / 128.0 - 1}));
    EXPECT_EQ(test::extents(y), (std::vector<int>{2, 2}));
}

TEST_F(Wav, SoundHandsThePlayerTheImageWithoutAPadByte)
{
    soundM(test::row({0, 0.5, -1}), Mm(11025.0), Mm(8.0));
    ASSERT_EQ(played.size(), 1u);
    // Unlike wavwrite's file for the same samples, the image ends after the three data bytes with
    // no pad.
    EXPECT_EQ(played[0], header(1, 11025, 8, 3) + std::string("\x80\xc0\x00", 3));
    soundM(Mm(0.0));
    ASSERT_EQ(played.size(), 2u);
    // A single 16-bit sample makes a 2-byte data chunk.
    EXPECT_EQ(played[1].substr(0, 44), header(1, 8192, 16, 2)) << "8192 Hz and 16 bits by default";
    EXPECT_ERROR(soundM(Mm(0.0), Mm(8000.0), Mm(12.0)), "sound: number of bits per sample must be 8 or 16");
    EXPECT_ERROR(soundM(test::real(1, 1, {0}), Mm(8000.0), Mm(24.0)), "sound: number of bits per sample must be 8 or 16");
    EXPECT_ERROR(soundM(test::real(2, 3, {0, 0, 0, 0, 0, 0})), "sound: input data is neither mono nor stereo");
    EXPECT_EQ(played.size(), 2u) << "nothing more played";
    // Out of range, so the warning carries the sound prefix instead of wavwrite's.
    soundM(Mm(2.0));
    EXPECT_EQ(warnings, std::vector<std::string>{"sound: some data values were outside the [-1,1] range"});
}

TEST_F(Wav, SoundscScalesOntoTheFullRange)
{
    // 0, 2 and 4 are spread so the minimum and maximum reach the lowest and highest 16-bit codes
    // and the middle value 0.
    soundsc(test::row({0, 2, 4}));
    ASSERT_EQ(played.size(), 1u);
    const std::string& a = played[0];
    ASSERT_EQ(a.size(), 50u);
    EXPECT_EQ(s16(a, 44), -32768);
    EXPECT_EQ(s16(a, 46), 0);
    EXPECT_EQ(s16(a, 48), 32767);
    EXPECT_TRUE(warnings.empty());
    // A constant row has no spread; both samples are expected at the lowest code, together with
    // the range warning.
    soundsc(test::row({3, 3}));
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(s16(played[1], 44), -32768);
    EXPECT_EQ(s16(played[1], 46), -32768);
    EXPECT_EQ(warnings, std::vector<std::string>{"sound: some data values were outside the [-1,1] range"});
}

// Sets an environment variable for the length of a test.
class scoped_env {
public:
    // The old value is copied into a string because the pointer getenv returns may not stay valid
    // once setenv runs; a null value unsets the variable.
    scoped_env(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it was absent; name_ is only a pointer,
    // so the name must outlive the object, as string literals do.
    ~scoped_env()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(Wav, TheDefaultPlayerFeedsTheImageToTheChosenProgram)
{
    // Uses the real player so the image goes to the program named in VORSENPLAYER, here a shell
    // command that writes its input to played.wav.
    wave_player = default_wave_player;
    const std::string out = (tmp.path() / "played.wav").string();
    scoped_env player("VORSENPLAYER", ("cat > '" + out + "'").c_str());
    soundM(test::row({0, 0.5}), Mm(8000.0), Mm(8.0));
    EXPECT_TRUE(warnings.empty());
    const std::string expected = header(1, 8000, 8, 2) + std::string("\x80\xc0", 2);
    std::string got;
    // Polls every 20 ms, at most 200 times or 4 s, allowing the program to finish writing after
    // soundM returns.
    for (int k = 0; k < 200 && got != expected; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = tmp.read("played.wav");
    }
    EXPECT_EQ(got, expected);
}

TEST_F(Wav, WithoutAPlayerTheCallerIsTold)
{
    wave_player = default_wave_player;
    scoped_env player("VORSENPLAYER", nullptr);
    // PATH points at the empty temporary directory, so no player program can be found there.
    scoped_env path("PATH", tmp.path().c_str());
    soundM(Mm(0.0));
    ASSERT_EQ(warnings.size(), 1u);
    // rfind at position 0 checks only the prefix; the rest of the warning text may vary.
    EXPECT_EQ(warnings[0].rfind("sound: no wave player available", 0), 0u);
}

} // namespace
