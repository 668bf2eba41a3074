#pragma once

#include <QProcess>
#include <QString>
#include <memory>

class SecretStore;

// Another copy of the program starting on the same files: the test binary run
// again with "--peer" (same home folder), waiting for "go" on its input before
// its Open event. Exits 0 when it started without a box or message and with a
// working database, else 1 (what it was asked is written to its error output).
namespace StartupPeer {

bool isPeer(int argc, char **argv);
// The peer's main; store: the secret store it uses (null: none).
int run(int argc, char **argv, std::shared_ptr<SecretStore> store);

// Starts a peer and waits until it is ready for "go".
std::unique_ptr<QProcess> launch();
void go(QProcess &peer);

} // namespace StartupPeer
