// Result files in the erg format for the tests that run the program: a test run of a project run
// to its result file, and the file read back (the channels its .info lists, every record as
// doubles).
#ifndef KS_APP_TESTS_ERGFILE_H
#define KS_APP_TESTS_ERGFILE_H

#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kstest {

constexpr double G = 9.806;   /* the gravity of the demo's vehicle data */
/* The four wheels in the order of the results' quantity names. */
constexpr const char* Wheels[4] = {"FL", "FR", "RL", "RR"};

struct Erg {
    std::map<std::string, std::vector<double>> ch;
    size_t n = 0;

    const std::vector<double>& operator[](const std::string& name) const
    {
        static const std::vector<double> none;
        auto it = ch.find(name);
        EXPECT_NE(it, ch.end()) << "no channel " << name;
        return it == ch.end() ? none : it->second;
    }
    /* The first record at or after time t. */
    size_t at(double t) const
    {
        const auto& time = ch.at("Time");
        return std::lower_bound(time.begin(), time.end(), t - 1e-9) - time.begin();
    }
};

inline Erg readErg(const std::filesystem::path& file)
{
    Erg e;
    std::map<int, std::string> names, types;
    std::istringstream info(readFile(file.string() + ".info"));
    std::string line;
    const std::regex key(R"(^File\.At\.(\d+)\.(Name|Type) = (.*)$)");
    std::smatch m;
    while (std::getline(info, line))
        if (std::regex_match(line, m, key))
            (m[2] == "Name" ? names : types)[std::stoi(m[1])] = m[3];
    const std::map<std::string, int> size = {{"double", 8}, {"float", 4}, {"int", 4}, {"uint", 4},
                                             {"short", 2}, {"ushort", 2}, {"char", 1}, {"uchar", 1}};
    size_t rec = 0;
    for (const auto& [i, t] : types)
        rec += size.at(t);
    const std::string data = readFile(file);
    if (rec == 0 || data.size() % rec != 0) {
        ADD_FAILURE() << "record size " << rec << ", file size " << data.size();
        return e;
    }
    e.n = data.size() / rec;
    size_t off = 0;
    for (const auto& [i, t] : types) {
        std::vector<double>& v = e.ch[names[i]];
        v.resize(e.n);
        for (size_t r = 0; r < e.n; r++) {
            const char* p = data.data() + r * rec + off;
            if (t == "double") {
                std::memcpy(&v[r], p, 8);
            } else if (t == "float") {
                float f;
                std::memcpy(&f, p, 4);
                v[r] = f;
            } else if (t == "int" || t == "uint") {
                int32_t k;
                std::memcpy(&k, p, 4);
                v[r] = t == "int" ? k : (double)(uint32_t)k;
            } else if (t == "short" || t == "ushort") {
                int16_t k;
                std::memcpy(&k, p, 2);
                v[r] = t == "short" ? k : (double)(uint16_t)k;
            } else {
                v[r] = t == "char" ? (signed char)*p : (unsigned char)*p;
            }
        }
        off += size.at(t);
    }
    return e;
}

/* Runs a test run of the project proj in batch for tstop seconds, or until its manoeuvres end
 * when tstop is negative (extra words after the options, env before the program as shell words,
 * its output to out); its result file. As fast as it can: the project's simulation parameters win
 * over "-taccel", a parameter given here over them. */
inline Erg runToErg(const std::filesystem::path& root, const std::filesystem::path& proj,
                    const std::filesystem::path& out, const std::string& testRun, double tstop,
                    const std::vector<std::string>& extra = {}, const std::string& env = "")
{
    namespace fs = std::filesystem;
    fs::remove_all(proj / "SimOutput");
    std::vector<std::string> args = {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000"};
    if (tstop >= 0) {
        args.push_back("-tstop");
        args.push_back(std::to_string(tstop));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(testRun);
    pid_t pid = spawnProgram(root, out, args, env);
    int code = -1;
    /* the longest demo runs take about four minutes in a sanitizer build on a loaded machine */
    EXPECT_EQ(Plat_WaitProcess(pid, 900, &code), 0);
    reap(pid);
    EXPECT_EQ(code, 0) << readFile(out);
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path(), ec))
            if (f.path().extension() == ".erg")
                return readErg(f.path());
    ADD_FAILURE() << "no result file\n" << readFile(out);
    return {};
}

} // namespace kstest

#endif
