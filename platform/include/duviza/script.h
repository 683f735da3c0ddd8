// Script tables of the platform. A model library keeps its stored
// model-language texts in one table of text pointers: slot 0 names the
// standard type library and slot 1 is null; then each entry is a name slot
// ("Type 12"), its text pieces and a null slot. The library describes the
// table with an array of QV_Script elements (the header, one per entry, an
// end mark with start -1) and hands requests to QV_Script::Script.
#pragma once
#include "duviza/api.h"
#include "duviza/view.h"

class DUVIZA_API QV_Script {
public:
    QV_Script(const char** table, int start, int length);
    ~QV_Script();
    QV_Script(const QV_Script&) = delete;
    QV_Script& operator=(const QV_Script&) = delete;

    // The stored text of the entry whose type name equals the request
    // (ignoring case), as UTF-16, or null when no entry has that name. The
    // answer stays valid until the next call. The number is recorded, not
    // interpreted.
    static const unsigned short* Script(QV_Script* table, const unsigned short* request, int n);

private:
    const char** m_table;
    int m_start;
    int m_length;
    QV_STANDIN_MEMBERS(QV_Script)
};
