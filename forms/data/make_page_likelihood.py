#!/usr/bin/env python3
"""Writes forms/PageLikelihood.cpp: how likely each EUC-JP byte pair (lead and trail A1-FE) is
when the same two bytes are read as Japanese (EUC-JP), Simplified Chinese (GB2312), Traditional
Chinese (Big5) and Korean (EUC-KR) text, as the natural logarithm of the character's share of
such text, in quarter nats.

Each language is a small model: shares of the character classes its text has (kana, common
ideographs, rare ideographs, punctuation, Hangul), and within the common ideographs or Hangul a
share by frequency. The frequencies come from Debian packages, never from the corpus the
detector is measured on:
  - Japanese: the newspaper frequency ranks (F) of kanjidic (package kanjidic,
    /usr/share/edict/kanjidic; EDRDG, Creative Commons Attribution-ShareAlike), a share of 1/rank;
  - Chinese: kHanyuPinlu of the Unihan database (package unicode-data; Unicode licence), the
    counts of the Xiandai Hanyu Pinlu Cidian; a traditional character takes the count of itself
    or of its kSimplifiedVariant;
  - Korean: no frequency list is packaged, so a syllable's share follows how many of the 1,800
    education hanja (kKoreanEducationHanja) read as it (kHangul): Sino-Korean syllables are the
    common ones.
Besides, the two kanji next to each other in a headword of a common word of EDICT (marked (P);
package edict; EDRDG, Creative Commons Attribution-ShareAlike), as a bit set with three hashes
(about one other pair in 400 tests as a member too): Japanese text of kanji alone is words of two or more kanji, while
Chinese and Korean text read as kanji seldom spells one. And the same for Chinese: the two
ideographs next to each other in a word of jieba's word list of Simplified Chinese (package
python3-jieba, its dict.txt; MIT licence) met at least WORD_COUNT times, the two bytes read as
GB2312, and, each character mapped to its kSimplifiedVariant, as Big5, in one bit set with the
language in the key: the bytes of Chinese read as EUC-JP kanji seldom spell a Japanese word but
often spell a Chinese one.
Run it from the repository's root: python3 forms/data/make_page_likelihood.py
With --check FILE it writes nothing and exits 1 when FILE is not what it would write (77, with
SKIP, when the packages are not installed).
"""
import bz2
import collections
import math
import os
import re
import sys

UNIHAN = "/usr/share/unicode/"
KANJIDIC = "/usr/share/edict/kanjidic"
EDICT = "/usr/share/edict/edict"
JIEBA = "/usr/lib/python3/dist-packages/jieba/dict.txt"
JOINED_BITS = 18  # the bit set of kanji pairs that spell words: 2^18 bits, three hashes
CHINESE_BITS = 20  # the same for Chinese words, for two languages: 2^20 bits, three hashes
WORD_COUNT = 300  # how often a word of jieba's list is met at least, to count
OUT = "forms/PageLikelihood.cpp"
FLOOR = -64  # an unassigned pair: e^-16
SCALE = 4  # quarter nats

# Shares of each class in running text of the language.
SHARES = {
    "ja": {"kana": 0.40, "ranked": 0.44, "kanji": 0.01, "punctuation": 0.12, "symbol": 0.02,
           "other": 0.003},
    "zh": {"counted": 0.90, "hanzi": 0.02, "punctuation": 0.06, "symbol": 0.02, "other": 0.003},
    "ko": {"common": 0.70, "hangul": 0.25, "hanja": 0.01, "punctuation": 0.02, "symbol": 0.02,
           "other": 0.003},
}
# The punctuation each language's text is full of (no packaged list has their frequencies).
PUNCTUATION = {
    "ja": "\u3000、。・ー「」『』（）：！？…―",
    "zh": "\u3000，。、：；？！“”‘’（）《》…—·",
    "ko": "\u3000“”‘’…·",
}


def unihan(name, field):
    values = {}
    with bz2.open(UNIHAN + name, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("U+"):
                code, key, value = line.rstrip("\n").split("\t")
                if key == field:
                    values[int(code[2:], 16)] = value
    return values


def ideograph(c):
    return 0x3400 <= c <= 0x4DBF or 0x4E00 <= c <= 0x9FFF or 0xF900 <= c <= 0xFAFF


def kana(c):
    return 0x3040 <= c <= 0x30FF


def hangul(c):
    return 0xAC00 <= c <= 0xD7A3


def symbol(c):
    return c < 0x3000 or 0x3000 <= c <= 0x303F or 0xFF00 <= c <= 0xFFEF


def pairs(encoding):
    chars = {}
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            try:
                text = bytes([lead, trail]).decode(encoding)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                chars[(lead, trail)] = ord(text)
    return chars


def model(encoding, language, classes):
    global LANG
    LANG = language
    shares = SHARES[language]
    """classes: (name, test, weight or None) in order; a pair takes the first that fits."""
    chars = pairs(encoding)
    members = collections.defaultdict(list)
    for pair, c in chars.items():
        for name, test, weight in classes:
            if test(c):
                members[name].append(pair)
                break
    points = {}
    for name, test, weight in classes:
        group = members[name]
        if not group:
            continue
        total = sum(weight(chars[p]) for p in group) if weight else len(group)
        for p in group:
            share = shares[name] * (weight(chars[p]) if weight else 1) / total
            points[p] = max(FLOOR, round(SCALE * math.log(share)))
    return points


def joined_bits(key):
    """The bits of a pair's key, (first cell) * 8836 + (second cell), as PageLikelihood.h."""
    h = (key * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    mask = (1 << JOINED_BITS) - 1
    return (h >> 46, (h >> 24) & mask, (h >> 6) & mask)


def chinese_bits(language, key):
    """The bits of a Chinese pair's key, as PageLikelihood.h: language 1 is GB2312, 2 Big5."""
    m = 0xFFFFFFFFFFFFFFFF
    h = ((language * 8836 * 8836 + key) * 0x9E3779B97F4A7C15) & m
    h ^= h >> 32
    h = (h * 0xD6E8FEB86659FD93) & m
    h ^= h >> 32
    mask = (1 << CHINESE_BITS) - 1
    return (h >> 44, (h >> 24) & mask, (h >> 4) & mask)


def cell(ch):
    try:
        b = ch.encode("euc_jp")
    except UnicodeEncodeError:
        return None
    if len(b) == 2 and 0xB0 <= b[0] <= 0xF4 and 0xA1 <= b[1] <= 0xFE:
        return (b[0] - 0xA1) * 94 + (b[1] - 0xA1)
    return None


def joined_keys():
    keys = set()
    with open(EDICT, "rb") as f:
        lines = f.read().decode("euc_jp", errors="replace").split("\n")[1:]
    for line in lines:
        if "(P)" not in line:
            continue
        for word in line.split(" ")[0].split(";"):
            word = word.split("(")[0]
            for a, b in zip(word, word[1:]):
                first, second = cell(a), cell(b)
                if first is not None and second is not None:
                    keys.add(first * 8836 + second)
    return keys


def any_cell(b):
    """The cell of a pair of lead and trail A1-FE, as EUC-JP's, whatever it reads as."""
    if len(b) == 2 and 0xA1 <= b[0] <= 0xFE and 0xA1 <= b[1] <= 0xFE:
        return (b[0] - 0xA1) * 94 + (b[1] - 0xA1)
    return None


def chinese_keys(simplified):
    """(language, key) of each two ideographs in a row of jieba's common words, in GB2312 (1)
    and in Big5 (2), a Big5 character standing for its simplified form."""
    words = set()
    with open(JIEBA, encoding="utf-8") as f:
        for line in f:
            word, count = line.split()[:2]
            if int(count) >= WORD_COUNT:
                words.update(zip(word, word[1:]))
    big5 = collections.defaultdict(set)
    for (lead, trail), c in pairs("big5").items():
        if ideograph(c):
            forms = [int(v[2:], 16) for v in simplified.get(c, "").split()] + [c]
            for form in forms:
                big5[chr(form)].add((lead - 0xA1) * 94 + (trail - 0xA1))
    keys = set()
    for a, b in words:
        first, second = cell_gb2312(a), cell_gb2312(b)
        if first is not None and second is not None:
            keys.add((1, first * 8836 + second))
        for first in big5.get(a, ()):
            for second in big5.get(b, ()):
                keys.add((2, first * 8836 + second))
    return keys


def cell_gb2312(ch):
    if not ideograph(ord(ch)):
        return None
    try:
        return any_cell(ch.encode("gb2312"))
    except UnicodeEncodeError:
        return None


def main():
    if sys.argv[1:2] == ["--check"]:
        missing = [p for p in (KANJIDIC, EDICT, JIEBA, UNIHAN + "Unihan_Readings.txt.bz2")
                   if not os.path.exists(p)]
        if missing:
            print("SKIP: the data is not installed (" + ", ".join(missing) + ")")
            sys.exit(77)
        with open(sys.argv[2], encoding="ascii") as f:
            if f.read() != "\n".join(generate()):
                print(sys.argv[2] + " is not what forms/data/make_page_likelihood.py writes")
                sys.exit(1)
        return
    with open(sys.argv[1] if len(sys.argv) > 1 else OUT, "w", encoding="ascii") as f:
        f.write("\n".join(generate()))


def generate():
    ranks = {}
    with open(KANJIDIC, "rb") as f:
        for line in f.read().decode("euc_jp").split("\n")[1:]:
            found = re.search(r" F(\d+)", line)
            if found:
                ranks[ord(line[0])] = int(found.group(1))
    pinlu = {
        c: sum(int(n) for n in re.findall(r"\((\d+)\)", v))
        for c, v in unihan("Unihan_Readings.txt.bz2", "kHanyuPinlu").items()
    }
    simplified = unihan("Unihan_Variants.txt.bz2", "kSimplifiedVariant")

    def traditional(c):
        if c in pinlu:
            return pinlu[c]
        for variant in simplified.get(c, "").split():
            if int(variant[2:], 16) in pinlu:
                return pinlu[int(variant[2:], 16)]
        return 0

    readings = unihan("Unihan_Readings.txt.bz2", "kHangul")
    syllables = collections.Counter()
    for c in unihan("Unihan_OtherMappings.txt.bz2", "kKoreanEducationHanja"):
        for reading in readings.get(c, "").split():
            syllables[ord(reading.split(":")[0][0])] += 1

    anything = lambda c: True
    tables = [
        ("kJapanese", model("euc_jp", "ja", [
            ("kana", kana, None),
            ("ranked", lambda c: ideograph(c) and c in ranks, lambda c: 1 / ranks[c]),
            ("kanji", ideograph, None),
            ("punctuation", lambda c: chr(c) in PUNCTUATION[LANG], None),
            ("symbol", symbol, None),
            ("other", anything, None)])),
        ("kSimplifiedChinese", model("gb2312", "zh", [
            ("counted", lambda c: ideograph(c) and pinlu.get(c, 0) > 0, lambda c: pinlu[c]),
            ("hanzi", ideograph, None),
            ("punctuation", lambda c: chr(c) in PUNCTUATION[LANG], None),
            ("symbol", symbol, None),
            ("other", anything, None)])),
        ("kTraditionalChinese", model("big5", "zh", [
            ("counted", lambda c: ideograph(c) and traditional(c) > 0, traditional),
            ("hanzi", ideograph, None),
            ("punctuation", lambda c: chr(c) in PUNCTUATION[LANG], None),
            ("symbol", symbol, None),
            ("other", anything, None)])),
        ("kKorean", model("euc_kr", "ko", [
            ("common", lambda c: syllables[c] > 0, lambda c: syllables[c]),
            ("hangul", hangul, None),
            ("hanja", ideograph, None),
            ("punctuation", lambda c: chr(c) in PUNCTUATION[LANG], None),
            ("symbol", symbol, None),
            ("other", anything, None)])),
    ]
    out = [
        "// Generated by forms/data/make_page_likelihood.py from the Unihan database (Unicode",
        "// licence), kanjidic's frequency ranks and EDICT's headwords (EDRDG, CC BY-SA) and",
        "// jieba's word list (MIT licence): see docs/encodings.md.",
        "// Do not edit.",
        '#include "forms/PageLikelihood.h"',
        "",
        "#include <cstdint>",
        "",
        "namespace pagelikelihood {",
        "",
        "const signed char kPairs[kLanguages][94 * 94] = {",
    ]
    for name, points in tables:
        out.append("    // " + name[1:])
        out.append("    {")
        values = [points.get((lead, trail), FLOOR)
                  for lead in range(0xA1, 0xFF) for trail in range(0xA1, 0xFF)]
        for row in range(94):
            cells = values[row * 94:(row + 1) * 94]
            for start in range(0, 94, 24):
                out.append("        " + ", ".join(str(v) for v in cells[start:start + 24]) + ",")
        out.append("    },")
    out += ["};", ""]
    bits = [0] * (1 << JOINED_BITS >> 6)
    for key in joined_keys():
        for bit in joined_bits(key):
            bits[bit >> 6] |= 1 << (bit & 63)
    out.append("const std::uint64_t kJoined[%d] = {" % len(bits))
    for start in range(0, len(bits), 4):
        out.append("    " + ", ".join("0x%016x" % w for w in bits[start:start + 4]) + ",")
    out += ["};", ""]
    bits = [0] * (1 << CHINESE_BITS >> 6)
    for language, key in chinese_keys(simplified):
        for bit in chinese_bits(language, key):
            bits[bit >> 6] |= 1 << (bit & 63)
    out.append("const std::uint64_t kChineseJoined[%d] = {" % len(bits))
    for start in range(0, len(bits), 4):
        out.append("    " + ", ".join("0x%016x" % w for w in bits[start:start + 4]) + ",")
    out += ["};", "", "}  // namespace pagelikelihood", ""]
    return out


if __name__ == "__main__":
    main()
