#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Faults the directory server injects for tests, each for one resource and page
// (or any), written as
//
//   RESOURCE:PAGE:KIND[:TIMES]
//
// RESOURCE is a resource name or "*", PAGE a page number or "*", TIMES how many
// matching requests the fault spoils (every one when left out). KIND is one of
//   status=CODE        the reply's HTTP status code (headers and body unchanged)
//   status-text=TEXT   the "Status" header's text (empty: no "Status" header)
//   body=html|empty|object   an HTML page, an empty body, or a JSON object
//   drop               the connection closes without a reply
//   stall              no reply; the connection stays open
//   cut                the reply's head (with the body's Content-Length), then
//                      the connection closes
//   short              the head and half the body, then the connection closes
//   bad-gzip           "Content-Encoding: gzip" on a body that is not gzip
//   encoding=NAME      "Content-Encoding: NAME" on the body as it is
// Several faults may spoil one request.
class FaultPlan
{
public:
    struct Fault
    {
        enum class Kind { Status, StatusText, Body, Drop, Stall, Cut, Short, Encoding };
        QString resource; // "*" for any
        int page = 0; // 0 for any
        Kind kind = Kind::Status;
        int status = 0;
        QByteArray text; // status-text's text, the body's kind, or the encoding's name
        int times = -1; // -1: every time
    };

    // Adds a fault from its written form; false (and the reason) when it does not read as one.
    bool add(const QString &written, QString *error = nullptr);
    void add(const Fault &fault) { m_faults.append(fault); }
    void clear() { m_faults.clear(); }
    bool isEmpty() const { return m_faults.isEmpty(); }
    const QList<Fault> &faults() const { return m_faults; }

    // The faults that spoil this request, counted as used.
    QList<Fault> take(const QString &resource, int page);

private:
    QList<Fault> m_faults;
};
