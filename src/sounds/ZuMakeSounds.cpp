// Writes the two result sounds of the main window into a folder, at build time: "Click.wav" (a short,
// bright tick after a search that found files) and "Clunk.wav" (a lower, duller knock after one that
// found nothing). Both are 16-bit mono PCM at 22050 Hz, made from decaying sine partials, so the program
// ships sounds of its own making and no recording.
//
// Usage: zu_make_sounds <folder>. Exit code 0 when both files were written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Partial
{
    double dHz;
    double dGain;
    double dDecayPerSec; // exponential decay rate
};

std::vector<int16_t> Render(double dSeconds, const std::vector<Partial>& arrPartials, double dAttackSec)
{
    const int nSamples = static_cast<int>(dSeconds * kRate);
    std::vector<int16_t> arr(static_cast<std::size_t>(nSamples));
    for (int i = 0; i < nSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double d = 0;
        for (const Partial& p : arrPartials) {
            d += p.dGain * std::exp(-p.dDecayPerSec * t) * std::sin(2 * kPi * p.dHz * t);
        }
        const double dAttack = t < dAttackSec ? t / dAttackSec : 1.0;
        const double dFadeOut = std::min(1.0, (nSamples - i) / (0.004 * kRate)); // no click at the end
        arr[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(32767 * 0.6 * d * dAttack * dFadeOut));
    }
    return arr;
}

void Put32(std::string& s, uint32_t n)
{
    for (int i = 0; i < 4; ++i) {
        s += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
}

void Put16(std::string& s, uint16_t n)
{
    s += static_cast<char>(n & 0xFF);
    s += static_cast<char>(n >> 8);
}

bool WriteWav(const std::string& sPath, const std::vector<int16_t>& arrSamples)
{
    const uint32_t nData = static_cast<uint32_t>(arrSamples.size() * 2);
    std::string s = "RIFF";
    Put32(s, 36 + nData);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1); // PCM
    Put16(s, 1); // mono
    Put32(s, kRate);
    Put32(s, kRate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, nData);
    for (const int16_t n : arrSamples) {
        Put16(s, static_cast<uint16_t>(n));
    }
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (!pFile) {
        return false;
    }
    const bool bOk = std::fwrite(s.data(), 1, s.size(), pFile) == s.size();
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zu_make_sounds <folder>\n");
        return 2;
    }
    const std::string sFolder = std::string(argv[1]) + "/";
    const auto click = Render(0.045, {{2400, 0.7, 120}, {3900, 0.3, 200}}, 0.0008);
    const auto clunk = Render(0.22, {{170, 0.8, 22}, {255, 0.35, 30}, {610, 0.15, 60}}, 0.002);
    if (!WriteWav(sFolder + "Click.wav", click) || !WriteWav(sFolder + "Clunk.wav", clunk)) {
        std::fprintf(stderr, "zu_make_sounds: cannot write into %s\n", sFolder.c_str());
        return 1;
    }
    return 0;
}
