#pragma once

#include "DirectoryRecords.h"
#include "SyntheticSchool.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

// One reply of the directory API, before it goes on the wire.
struct DirectoryReply
{
    int status = 200;
    QByteArray reason = "OK";
    // The API's own "Status" header; empty for none.
    QByteArray statusText = "200 OK";
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // For the server's log: records in the body and the total selected (-1: not a page).
    qint64 records = -1;
    qint64 total = -1;

    static DirectoryReply error(int status, const QByteArray &reason, const QString &message);
};

// The school information system's directory API over a synthetic school:
// GET "/" + short code + "/v2/" + resource + ".json" with Basic authorization,
// the filter keys `roles`, `option` and `graduation_year`, and paging by
// `count` and `page` (from 1) with the number of selected records in
// "X-Total-Count".
class DirectoryApi
{
public:
    struct Credentials
    {
        QString shortCode;
        QString user;
        QString password;
    };

    // Where a request target leads: a resource of this school, or nowhere.
    struct Route
    {
        QString resource; // empty: no such resource
        QHash<QString, QString> query; // percent-decoded; empty fields dropped
        int page = 1; // the `page` key when it is a number, else 1
    };

    DirectoryApi(std::unique_ptr<SyntheticSchool> school, Credentials credentials);

    const Credentials &credentials() const { return m_credentials; }
    const SyntheticSchool &school() const { return *m_school; }

    Route route(const QByteArray &target) const;
    // The reply to a request for the route; `authorization` is the request's
    // Authorization header.
    DirectoryReply reply(const QByteArray &method, const Route &route, const QByteArray &authorization);

    // Largest page the API hands out; a larger `count` gets this many records.
    static constexpr int maxPageSize = 10000;

private:
    bool authorized(const QByteArray &authorization) const;

    std::unique_ptr<SyntheticSchool> m_school;
    Credentials m_credentials;
    DirectoryRecords m_records;
};
