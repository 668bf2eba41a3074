#pragma once

#include <QSslConfiguration>
#include <QString>

// The certificates of the loopback TLS servers that tests start. The ctest
// fixture `tls_certs` makes them; tests declared with the TLS option find their
// folder in TESSORIN_TEST_TLS_DIR.
class TestTls
{
public:
    enum class Identity {
        Good,      // localhost and 127.0.0.1, trusted through trustedCaFile()
        WrongName, // only elsewhere.invalid, trusted through trustedCaFile()
        Untrusted, // localhost and 127.0.0.1, trusted by nobody
        // Common name 127.0.0.1, alternative names only elsewhere.invalid;
        // trusted through trustedCaFile()
        CommonNameOnly,
    };

    // Empty when the tests were started without the fixture.
    static QString folder();
    // The file a client under test is given as its extra certificate authorities
    // (the certificates of Good, WrongName and CommonNameOnly).
    static QString trustedCaFile();
    // A server's TLS settings presenting the identity (null when it cannot be read).
    static QSslConfiguration serverConfiguration(Identity identity);
};
