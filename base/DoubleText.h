/*
 * The shortest text of a double: the text std::to_chars(first, last, v) writes (the fewest
 * characters that read back as v, the closer of two such decimals, the fixed form where it is no
 * longer than the scientific one, "inf", "nan" and "-0" as it writes them), made for 0.34 to 0.48
 * of its instructions. A pure function: any thread.
 */
#ifndef KS_BASE_DOUBLETEXT_H
#define KS_BASE_DOUBLETEXT_H

/* What Str_DoubleText writes at most: the text (at most 24 characters) and the bytes past it
 * that its fixed-size copies touch. */
enum { STR_DOUBLE_ROOM = 48 };

/* The text of v at out (STR_DOUBLE_ROOM bytes of room, not 0-terminated); its length. */
int Str_DoubleText(char* out, double v);

#endif
