// Names and numbers as a user writes them (parse.cpp): the lists, the
// comparison of names, the nearest names to a misspelt one and the one
// grammar of numbers, which every layer of the host that reads a user's
// text shares.
#pragma once
#include <string>
#include <vector>

namespace kvhost {

// A comma-separated list: whitespace around an element goes, whitespace
// inside it stays ("ETHYL ALCOHOL"); empty elements go unless `keepEmpty`.
std::vector<std::string> SplitList(const std::string& text, bool keepEmpty = false);
// Whether two names are the same name to the platform: member names, keys,
// components, lists and phases are compared ignoring case, as paths resolve.
bool SameName(const std::string& a, const std::string& b);
// The names of `names` nearest to a name that matched none of them, where
// any is close (a few edits, letter case ignored): a misspelling's likely
// intent, every one as near as the nearest (of more than three, those that
// keep most of the name's beginning); none where none is close. A numbered
// name with none close ("NC2") is met with the names that begin with its
// letters ("NCSOLIDS").
std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names);
// Names as alternatives: "A", "A or B", "A, B or C".
std::string Alternatives(const std::vector<std::string>& names);
// Lines as one text, each after the one before it on a line of its own.
std::string JoinLines(const std::vector<std::string>& lines);
// "; did you mean A?" (or "A or B") for a message that names `given`, ""
// where no name is close.
std::string DidYouMean(const std::string& given, const std::vector<std::string>& names);
// The look-up of a user's name among the names it may take, which every
// such look-up goes through so that a name that names nothing is met with
// the nearest that does: the index of `given` in `names` (SameName), else
// -1 with DidYouMean's text in `meant`.
int FindName(const std::vector<std::string>& names, const std::string& given, std::string& meant);
// A number as a user writes it, the one grammar of every number the host
// reads from a user's text: an optional minus sign, digits with an
// optional decimal point, an optional exponent ("150", "-0.5", "1e-3",
// ".5"); nothing else (no blanks, plus sign, hexadecimal, "inf" or "nan"),
// and within what a double holds: 0, or from 2.2250738585072014e-308 (the
// smallest normal double; below it digits are lost, "1e-400" would read as
// 0) to 1.7976931348623157e308 (the largest) in size; the message states
// these bounds in full, since "1.8e308" itself is beyond the largest. ""
// when the text reads, else what is wrong, quoting the text ("needs a
// number (such as 150, -0.5 or 1e-3), got \" 160\"").
std::string ReadNumber(const std::string& text, double& value);
// A whole number the same way (digits with an optional minus sign) from
// `lower` to `upper`.
std::string ReadWholeNumber(const std::string& text, long long lower, long long upper, long long& value);

}  // namespace kvhost
