// A small JSON writer: one document, indented by two blanks a level, with
// the separators placed by the writer. It knows nothing of what it writes.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace kvhost {

class Json {
public:
    Json() = default;
    // Written to `sink` as it is made, a part at a time (a report's document
    // may run to hundreds of megabytes); Finish writes the rest.
    explicit Json(std::ostream& sink) : m_sink(&sink) {}
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // A member's name; its value follows.
    Json& Key(const std::string& k);
    void String(const std::string& s);
    void StringOrNull(const char* s);
    // "" is null.
    void TextOrNull(const std::string& s);
    // The shortest form that reads back as the same double
    // ("0.1", "1.7976931348623157e+308"); not finite: null.
    void Number(double v);
    void Integer(long long v);
    void Bool(bool b);
    void Null();
    void Strings(const std::vector<std::string>& v);
    void Numbers(const std::vector<double>& v);
    // The document, with a final newline.
    std::string Take() { return m_out + "\n"; }
    // The rest of the document, with a final newline, to the sink.
    void Finish();

private:
    void Open(char c);
    void Close(char c);
    void Separate();
    void Newline();
    void Str(const std::string& s);

    std::ostream* m_sink = nullptr;
    std::string m_out;
    std::vector<bool> m_empty;  // per open container: nothing written yet
    bool m_afterKey = false;
};

}  // namespace kvhost
