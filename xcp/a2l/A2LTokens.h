/*
 * The token source both A2L readers share: the main file and its includes (ten open files at
 * the most; a file already being read and anything that is no regular file are refused), read
 * in lines of 4095 characters, cut at blanks, with "//" line comments and comments from "/ *"
 * to "* /" that may span tokens and lines. Internal to the A2L readers.
 */
#ifndef KS_XCP_A2L_A2LTOKENS_H
#define KS_XCP_A2L_A2LTOKENS_H

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace a2l {

class TokenSource {
public:
    enum { MAX_OPEN_FILES = 10, LINE_SIZE = 4096 };

    TokenSource() = default;
    TokenSource(const TokenSource&) = delete;
    TokenSource& operator=(const TokenSource&) = delete;
    ~TokenSource();

    /* Opens the main file; false with errno set when it cannot be opened. Relative include
     * names are looked up beside it. */
    bool open(const char* path);
    /* Opens an include: its text goes in where the /include stands, as ASAP2 tools read it; the
     * rest of the including line follows the included file (so a block comment that opens after
     * the /include cannot swallow the included file). A failure is logged as
     * "INCLUDE failed for ASAP2 file %s: %s" and the read goes on. */
    void include(const char* name);

    /* Hands every token of every file to fn(char* token) until the main file ends. A NUL byte
     * (no text file) ends the reading with a message; failed() tells. */
    template <typename F>
    void run(F&& fn)
    {
        static const char* const sep = " \n\r\t";
        while (!Files.empty()) {
            bool nul = false;
            if (Files.back().HasRest) {
                /* the rest of the line whose /include was read before it */
                OpenFile& f = Files.back();
                snprintf(Line, sizeof Line, "%s", f.Rest.c_str());
                f.Rest.clear();
                f.HasRest = false;
            } else if (!readLine(Files.back().Fp, &nul)) {
                fclose(Files.back().Fp);
                Files.pop_back();
                continue;
            }
            if (nul) {
                nulByte();
                return;
            }
            char* save = nullptr;
            for (char* t = strtok_r(Line, sep, &save); t; t = strtok_r(nullptr, sep, &save)) {
                if (Pushed) {
                    /* an include was opened by the token before: keep what follows it on the
                     * line for the including file and read the included one first */
                    Pushed = false;
                    keepRest(t, save);
                    break;
                }
                if (InComment) {
                    char* close = strstr(t, "*/");
                    if (!close)
                        continue;
                    InComment = false;
                    if (close[2])
                        fn(close + 2);   /* as it stands */
                    continue;
                }
                if (t[0] == '/' && t[1] == '/')
                    break;
                if (cutComments(t) && *t)
                    fn(t);
            }
            if (Pushed) {
                Pushed = false;   /* the include's name ended the line */
                keepRest(nullptr, nullptr);
            }
        }
    }

    /* Whether the reading was ended by a refused byte. */
    bool failed() const { return Failed; }
    /* Whether the last file ended inside a comment. */
    bool inComment() const { return InComment; }

private:
    struct OpenFile {
        FILE*       Fp;
        dev_t       Dev;
        ino_t       Ino;
        std::string Path;
        int         LineNo = 0;
        std::string Rest;            /* the line after an include in it, read after the include */
        bool        HasRest = false;
    };
    std::vector<OpenFile> Files;
    std::string           TopDir;
    bool                  InComment = false;
    bool                  Failed = false;
    bool                  Pushed = false;   /* include() opened a file during the current line */
    char                  Line[LINE_SIZE] = {};

    /* One line (or its first LINE_SIZE - 1 characters) into Line; false at the end. The files are
     * this reader's alone: no lock per character. */
    bool readLine(FILE* fp, bool* nul)
    {
        size_t n = 0;
        int c = 0;
        while (n < LINE_SIZE - 1 && (c = getc_unlocked(fp)) != EOF) {
            if (c == 0)
                *nul = true;
            Line[n++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        Line[n] = '\0';
        if (n > 0 && (c == '\n' || c == EOF))
            Files.back().LineNo++;
        return n > 0;
    }
    /* Logs the NUL byte with its file and line and closes everything. */
    void nulByte();

    bool push(const char* path, int* err);
    /* Keeps, for the file below the newest include, the line from token t on (t is strtok_r's
     * last token, save its position; none: nothing is left of the line). */
    void keepRest(const char* t, const char* save);
    /* Cuts the comments that open and close inside the token; false when one stays open. */
    bool cutComments(char* t);
};

} // namespace a2l

#endif
