// Script tables of the platform stand-in. A model library keeps its stored
// model-language texts in one table of text pointers: slot 0 names the
// standard type library and slot 1 is null; then each entry is a name slot
// ("Type 12"), its text pieces and a null slot. The library describes the
// table with an array of QV_Script elements (the header, one per entry, an
// end mark with start -1) and hands requests to QV_Script::Script.
#pragma once
#include "duviza/api.h"

#include <string>

class DUVIZA_API QV_Script {
public:
    QV_Script(const char** table, int start, int length);
    ~QV_Script();
    QV_Script(const QV_Script&) = delete;
    QV_Script& operator=(const QV_Script&) = delete;

    int Start() const QV_HOST_SIDE { return m_start; }
    int Length() const QV_HOST_SIDE { return m_length; }
    // The name slot's text ("" for the end mark) and the entry's type name
    // (the name text up to its blank).
    const char* Name() const QV_HOST_SIDE;
    std::string TypeName() const QV_HOST_SIDE;
    // The pieces after the name slot, up to the null slot, one by one and
    // joined.
    int PieceCount() const QV_HOST_SIDE;
    const char* Piece(int k) const QV_HOST_SIDE;
    std::string Text() const QV_HOST_SIDE;

    // The stored text of the entry whose type name equals the request
    // (ignoring case), as UTF-16, or null when no entry has that name. The
    // answer stays valid until the next call. The number is recorded, not
    // interpreted.
    static const unsigned short* Script(QV_Script* table, const unsigned short* request, int n);

    // Observation for tests: elements constructed and destroyed so far,
    // calls of Script, and the arguments of the last call.
    static int Constructed() QV_HOST_SIDE;
    static int Destroyed() QV_HOST_SIDE;
    static int Calls() QV_HOST_SIDE;
    static const QV_Script* LastTable() QV_HOST_SIDE;
    static const unsigned short* LastRequest() QV_HOST_SIDE;
    static int LastNumber() QV_HOST_SIDE;

private:
    const char** m_table;
    int m_start;
    int m_length;
};
