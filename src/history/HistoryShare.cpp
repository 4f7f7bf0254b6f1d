#include "history/HistoryShare.h"

#include "history/HistoryFolder.h"
#include "history/HistoryListing.h"
#include "history/HistoryRepository.h"
#include "history/KnownHosts.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace HistoryShare
{
namespace
{
const char *const TrackingRef = "refs/remotes/origin/main";
std::function<void()> &beforePush()
{
    static std::function<void()> hook;
    return hook;
}
constexpr int Rounds = 3;
// How long a share waits for another program's to end: half the cut-off a
// share is given (DeviceHistory::ShareTimeoutMs).
constexpr int ShareLockWaitMs = 5000;
constexpr int LeftLockSeconds = 60;

Failure shareFailure(const QString &remote, const QString &reason)
{
    return Failure{Failure::Kind::Share, remote, reason};
}

// libgit2's last error on a transfer: what the server said may end in a
// line break or span lines, the reason is one line.
QString transferError()
{
    return Git::lastError().simplified();
}

// The user a remote that names none is logged into: the login's name, as ssh
// takes it (also where USER is not set, as in a service). The share runs off
// the main thread: the reentrant lookup.
QByteArray loginName()
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QByteArray(found->pw_name);
    return qgetenv("USER");
}

// What the transfer's callbacks learn and need.
struct Transfer {
    const std::atomic<bool> *cancel = nullptr;
    QString host;
    int port = 22;
    QString failure; // set by a callback that refused
    int credentialTry = 0;
    QStringList keysTried;
    QString rejected; // a push the remote refused: why
};

// An agent whose socket is gone (a login that ended) is passed over: libgit2
// gives up on the first key that cannot be offered, before the files' turn.
bool agentReachable()
{
    const QByteArray path = qgetenv("SSH_AUTH_SOCK");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

// Whether a private key file is locked by a passphrase. No passphrase is
// ever asked for or stored: such a key is used through the ssh agent.
bool needsPassphrase(const QString &path)
{
    const SafeFile::Contents file = SafeFile::read(path, 64 * 1024);
    if (!file.ok())
        return false;
    const QByteArray begin("-----BEGIN OPENSSH PRIVATE KEY-----");
    const qsizetype at = file.bytes.indexOf(begin);
    if (at < 0) // PEM: "Proc-Type: 4,ENCRYPTED" or "BEGIN ENCRYPTED PRIVATE KEY"
        return file.bytes.contains("ENCRYPTED");
    const qsizetype from = at + begin.size();
    const qsizetype end = file.bytes.indexOf("-----END", from);
    const QByteArray blob = QByteArray::fromBase64(file.bytes.mid(from, end < 0 ? -1 : end - from));
    // "openssh-key-v1\0", then the cipher's name as a 4-byte length and text.
    const QByteArray magic("openssh-key-v1", 15);
    if (!blob.startsWith(magic) || blob.size() < magic.size() + 4)
        return false;
    const auto *n = reinterpret_cast<const uchar *>(blob.constData() + magic.size());
    const qsizetype length = (qsizetype(n[0]) << 24) | (n[1] << 16) | (n[2] << 8) | n[3];
    return blob.mid(magic.size() + 4, length) != "none";
}

// Why no login was made: what was offered, what could not be.
QString loginFailure(const QStringList &tried, const QStringList &locked)
{
    QString why =
        tried.isEmpty() && locked.isEmpty()
            ? QStringLiteral("no ssh key to log in with (no agent, no key in ~/.ssh)")
        : tried.isEmpty()
            ? QStringLiteral("no ssh key to log in with")
            : QStringLiteral("the server accepted no key (tried %1)").arg(tried.join(QStringLiteral(", ")));
    if (!locked.isEmpty())
        why += QStringLiteral("; %1 needs its passphrase: add it to the ssh agent (ssh-add)")
                   .arg(locked.join(QStringLiteral(", ")));
    // libssh2 signs with an RSA key by SHA-1 only, which OpenSSH refuses
    // since 8.8.
    if (tried.contains(QStringLiteral("~/.ssh/id_rsa")))
        why += QStringLiteral("; servers that refuse SHA-1 signatures take no RSA key from this program: "
                              "use an ed25519 or ecdsa key");
    return why;
}

int credentials(git_credential **out, const char *, const char *userFromUrl, unsigned int allowed,
                void *payload)
{
    auto *t = static_cast<Transfer *>(payload);
    if (t->cancel->load())
        return GIT_EUSER;
    const QByteArray user = userFromUrl && *userFromUrl ? QByteArray(userFromUrl) : loginName();
    if (allowed & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(out, user.constData());
    if (!(allowed & GIT_CREDENTIAL_SSH_KEY)) {
        t->failure = QStringLiteral("the server asks for a password: only keys are used");
        return GIT_EUSER;
    }
    // The agent first, then the user's own keys, each once a connection:
    // libgit2 asks again after each key the server refused.
    QStringList candidates, locked;
    if (agentReachable())
        candidates << QString();
    const QDir home(qEnvironmentVariable("HOME", QDir::homePath()));
    for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString key = home.filePath(QStringLiteral(".ssh/") + QString::fromLatin1(name));
        if (!QFileInfo(key).isFile())
            continue;
        if (needsPassphrase(key))
            locked << QStringLiteral("~/") + home.relativeFilePath(key);
        else
            candidates << key;
    }
    if (t->credentialTry >= candidates.size()) {
        t->failure = loginFailure(t->keysTried, locked);
        return GIT_EUSER;
    }
    const QString key = candidates[t->credentialTry++];
    if (key.isEmpty()) {
        t->keysTried << QStringLiteral("the ssh agent");
        return git_credential_ssh_key_from_agent(out, user.constData());
    }
    t->keysTried << QStringLiteral("~/") + home.relativeFilePath(key);
    const QString pub = key + QStringLiteral(".pub");
    const QByteArray privName = QFile::encodeName(key);
    const QByteArray pubName = QFile::encodeName(pub);
    return git_credential_ssh_key_new(out, user.constData(),
                                      QFileInfo::exists(pub) ? pubName.constData() : nullptr,
                                      privName.constData(), nullptr);
}

int certificate(git_cert *cert, int, const char *host, void *payload)
{
    auto *t = static_cast<Transfer *>(payload);
    if (cert->cert_type != GIT_CERT_HOSTKEY_LIBSSH2) {
        t->failure = QStringLiteral("only folders and ssh are used for sharing");
        return GIT_ECERTIFICATE;
    }
    const auto *hostkey = reinterpret_cast<const git_cert_hostkey *>(cert);
    if (!(hostkey->type & GIT_CERT_SSH_RAW)) {
        t->failure = QStringLiteral("the host key of %1 cannot be checked").arg(QString::fromUtf8(host));
        return GIT_ECERTIFICATE;
    }
    const QByteArray key(hostkey->hostkey, qsizetype(hostkey->hostkey_len));
    const QString name = t->host.isEmpty() ? QString::fromUtf8(host) : t->host;
    const QString shown = t->port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(t->port);
    switch (KnownHosts::check(KnownHosts::defaultFile(), name, t->port, key)) {
    case KnownHosts::Verdict::Known:
        return 0;
    case KnownHosts::Verdict::Unknown:
        t->failure = QStringLiteral("the host key of %1 is not in ~/.ssh/known_hosts: refused (%2)")
                         .arg(shown, KnownHosts::fingerprint(key));
        return GIT_ECERTIFICATE;
    case KnownHosts::Verdict::Changed:
        t->failure =
            QStringLiteral("the host key of %1 is not the one in ~/.ssh/known_hosts: refused (it sent %2)")
                .arg(shown, KnownHosts::fingerprint(key));
        return GIT_ECERTIFICATE;
    }
    return GIT_ECERTIFICATE;
}

int progress(const git_indexer_progress *, void *payload)
{
    return static_cast<Transfer *>(payload)->cancel->load() ? GIT_EUSER : 0;
}

int pushProgress(unsigned int, unsigned int, size_t, void *payload)
{
    return static_cast<Transfer *>(payload)->cancel->load() ? GIT_EUSER : 0;
}

int pushed(const char *ref, const char *status, void *payload)
{
    if (status)
        static_cast<Transfer *>(payload)->rejected =
            QStringLiteral("%1: %2").arg(QString::fromUtf8(ref), QString::fromUtf8(status));
    return 0;
}

// Before each connection: the keys are offered afresh to each (the fetch's
// and the push's are two logins).
void connect(git_remote_callbacks &callbacks, Transfer &t)
{
    t.credentialTry = 0;
    t.keysTried.clear();
    t.failure.clear();
    callbacks.credentials = credentials;
    callbacks.certificate_check = certificate;
    callbacks.transfer_progress = progress;
    callbacks.push_transfer_progress = pushProgress;
    callbacks.push_update_reference = pushed;
    callbacks.payload = &t;
}

// A share on another computer that ended midway (killed, its power cut)
// leaves a folder remote's branch locked, and every computer's push would
// fail from then on. A push holds the lock for milliseconds: one that has
// stood for a minute was left behind.
void clearLeftRemoteLock(const QString &path)
{
    for (const QString &name : {QStringLiteral("refs/heads/main.lock"), QStringLiteral("packed-refs.lock")}) {
        const QFileInfo lock(QDir(path).filePath(name));
        if (lock.isFile() && lock.lastModified().secsTo(QDateTime::currentDateTime()) > LeftLockSeconds)
            QFile::remove(lock.filePath());
    }
}

// The URL libgit2 is given, and for a folder its checks: missing, not a
// folder, not a repository; an empty folder becomes a bare repository.
Result<QString> resolve(const Job &job, Transfer &t)
{
    const QString remote = job.remote;
    switch (kindOf(remote)) {
    case RemoteKind::Other:
        return shareFailure(remote, QStringLiteral("not a folder, file:// or ssh remote"));
    case RemoteKind::Ssh: {
        if (remote.startsWith(QLatin1String("ssh://"))) {
            const QUrl url(remote);
            t.host = url.host();
            t.port = url.port(22);
        } else {
            // Lower case, as ssh writes names into known_hosts (and hashes them).
            t.host = remote.section(u':', 0, 0).section(u'@', -1).toLower();
            t.port = 22;
        }
        return remote;
    }
    case RemoteKind::Folder:
        break;
    }
    QString path = remote.startsWith(QLatin1String("file://")) ? QUrl(remote).toLocalFile() : remote;
    if (QDir::isRelativePath(path))
        path = QDir(job.programFolder).absoluteFilePath(path);
    const QFileInfo info(path);
    if (!info.exists())
        return shareFailure(remote, QStringLiteral("no such folder"));
    if (!info.isDir())
        return shareFailure(remote, QStringLiteral("not a folder"));
    const QByteArray native = QFile::encodeName(path);
    git_repository *repo = nullptr;
    if (git_repository_open_ext(&repo, native.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0) {
        git_repository_free(repo);
        clearLeftRemoteLock(path);
        return path;
    }
    if (!QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return shareFailure(remote, QStringLiteral("a folder that is not a git repository"));
    // An empty folder set aside for the history becomes its repository.
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_BARE;
    options.initial_head = "main";
    if (git_repository_init_ext(&repo, native.constData(), &options) != 0)
        return shareFailure(remote, QStringLiteral("cannot be made a repository: %1").arg(Git::lastError()));
    git_repository_free(repo);
    return path;
}

Result<Git::Remote> origin(HistoryRepository &repo, const QString &url, const QString &remoteText)
{
    const QByteArray u = url.toUtf8();
    git_remote *raw = nullptr;
    if (git_remote_lookup(&raw, repo.git(), "origin") == 0) {
        const bool same = QString::fromUtf8(git_remote_url(raw)) == url;
        git_remote_free(raw);
        raw = nullptr;
        if (!same && git_remote_set_url(repo.git(), "origin", u.constData()) != 0)
            return shareFailure(remoteText, Git::lastError());
        if (git_remote_lookup(&raw, repo.git(), "origin") != 0)
            return shareFailure(remoteText, Git::lastError());
    } else if (git_remote_create(&raw, repo.git(), "origin", u.constData()) != 0) {
        return shareFailure(remoteText, Git::lastError());
    }
    return Git::Remote(raw);
}

std::optional<git_oid> tracking(HistoryRepository &repo)
{
    git_oid oid;
    if (git_reference_name_to_id(&oid, repo.git(), TrackingRef) != 0)
        return std::nullopt;
    return oid;
}

// Brings what was fetched into main: a fast-forward, or a merge commit of
// both trees. A name both sides used keeps theirs; ours moves to a free name,
// on the disk too.
Result<void> merge(HistoryRepository &repo, const Job &job)
{
    const Result<std::unique_ptr<QLockFile>> lock = repo.lock();
    if (!lock)
        return lock.failure();
    HistoryListing listing(job.historyFolder);
    const std::optional<git_oid> theirs = tracking(repo);
    const std::optional<git_oid> ours = repo.head();
    if (theirs && !ours) {
        if (Result<void> moved = repo.moveHead(*theirs, QStringLiteral("share: fast-forward")); !moved)
            return moved;
    } else if (theirs && !git_oid_equal(&*theirs, &*ours) &&
               git_graph_descendant_of(repo.git(), &*ours, &*theirs) != 1) {
        if (git_graph_descendant_of(repo.git(), &*theirs, &*ours) == 1) {
            if (Result<void> moved = repo.moveHead(*theirs, QStringLiteral("share: fast-forward")); !moved)
                return moved;
        } else {
            // What the moved entries are, from the listing as it stands.
            if (Result<void> loaded = listing.load(repo); !loaded)
                return loaded;
            const Git::Tree ourTree = repo.treeOf(*ours);
            const Git::Tree theirTree = repo.treeOf(*theirs);
            if (!ourTree || !theirTree)
                return repo.failure(Git::lastError());
            QList<HistoryRepository::Moved> moved;
            const Result<git_oid> tree = repo.unionTree(ourTree.get(), theirTree.get(), &moved);
            if (!tree)
                return tree.failure();
            QList<HistoryRepository::Note> notes;
            for (const HistoryRepository::Moved &m : moved) {
                HistoryRepository::Note note{m.to, {}, HistoryAuthor()};
                if (const HistoryListing::Item *item = listing.find(m.from)) {
                    note.firmware = item->firmware;
                    note.technician = HistoryAuthor{item->technician, item->mail};
                }
                notes.append(note);
            }
            QString message = QStringLiteral("Merged the entries shared in %1\n").arg(job.remote);
            if (!notes.isEmpty())
                message += QStringLiteral(
                               "\nKept in the same second on two computers: ours moved to a free name.\n\n") +
                           HistoryRepository::trailers(notes);
            const Result<git_oid> commit =
                repo.commitTree(tree.value(), {*ours, *theirs}, job.author, job.now, message);
            if (!commit)
                return commit.failure();
            // Ours under its new name, theirs under the old one.
            const QDir root(job.historyFolder);
            for (const HistoryRepository::Moved &m : moved) {
                const QByteArray from = QFile::encodeName(root.filePath(m.from));
                const QByteArray to = QFile::encodeName(root.filePath(m.to));
                if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST)
                    continue; // written from the repository by the listing below
                git_tree_entry *entry = nullptr;
                if (git_tree_entry_bypath(&entry, theirTree.get(), m.from.toUtf8().constData()) != 0)
                    continue;
                git_blob *blob = nullptr;
                if (git_blob_lookup(&blob, repo.git(), git_tree_entry_id(entry)) == 0) {
                    const QByteArray bytes(static_cast<const char *>(git_blob_rawcontent(blob)),
                                           qsizetype(git_blob_rawsize(blob)));
                    (void)SafeFile::replace(root.filePath(m.from), bytes);
                    git_blob_free(blob);
                }
                git_tree_entry_free(entry);
            }
        }
    }
    // Files that came with the merge are written, the listing brought along.
    return listing.load(repo);
}
} // namespace

void setBeforePushHook(std::function<void()> hook)
{
    beforePush() = std::move(hook);
}

RemoteKind kindOf(const QString &remote)
{
    if (remote.startsWith(QLatin1String("ssh://")))
        return RemoteKind::Ssh;
    if (remote.startsWith(QLatin1String("file://")))
        return RemoteKind::Folder;
    if (remote.contains(QLatin1String("://")))
        return RemoteKind::Other;
    // user@host:path — a colon before any slash
    static const QRegularExpression scp(QStringLiteral(R"(^[^/:]+:)"));
    if (scp.match(remote).hasMatch())
        return RemoteKind::Ssh;
    return RemoteKind::Folder;
}

Result<void> run(const Job &job, const std::atomic<bool> &cancel)
{
    const Git::Library library;
    if (Result<void> ready = HistoryFolder::prepare(job.historyFolder); !ready)
        return ready;
    Result<std::unique_ptr<HistoryRepository>> opened =
        HistoryRepository::open(job.historyFolder, job.author, job.now);
    if (!opened)
        return opened.failure();
    HistoryRepository &repo = *opened.value();
    const Result<std::unique_ptr<QLockFile>> sharing = repo.shareLock(ShareLockWaitMs);
    if (!sharing)
        return sharing.failure();
    Transfer t;
    t.cancel = &cancel;
    const Result<QString> url = resolve(job, t);
    if (!url)
        return url.failure();
    Result<Git::Remote> remote = origin(repo, url.value(), job.remote);
    if (!remote)
        return remote.failure();

    char fetchSpec[] = "+refs/heads/main:refs/remotes/origin/main";
    char pushSpec[] = "refs/heads/main:refs/heads/main";
    char *fetchSpecs[] = {fetchSpec};
    char *pushSpecs[] = {pushSpec};
    const git_strarray fetchRefs{fetchSpecs, 1};
    const git_strarray pushRefs{pushSpecs, 1};
    const auto failed = [&](const QString &step) {
        if (cancel.load())
            return shareFailure(job.remote, QStringLiteral("no answer within 10 s"));
        return shareFailure(job.remote, t.failure.isEmpty()
                                            ? QStringLiteral("%1: %2").arg(step, transferError())
                                            : t.failure);
    };
    for (int round = 0; round < Rounds; ++round) {
        git_fetch_options fetch = GIT_FETCH_OPTIONS_INIT;
        connect(fetch.callbacks, t);
        fetch.download_tags = GIT_REMOTE_DOWNLOAD_TAGS_NONE;
        fetch.update_fetchhead = 0;
        if (git_remote_fetch(remote.value().get(), &fetchRefs, &fetch, "share: fetch") != 0)
            return failed(QStringLiteral("fetch"));
        if (cancel.load())
            return failed(QString());
        if (Result<void> merged = merge(repo, job); !merged)
            return merged;
        const std::optional<git_oid> head = repo.head();
        const std::optional<git_oid> there = tracking(repo);
        if (!head || (there && git_oid_equal(&*head, &*there)))
            return {}; // nothing of ours that the remote lacks
        if (beforePush())
            beforePush()();
        git_push_options push = GIT_PUSH_OPTIONS_INIT;
        connect(push.callbacks, t);
        t.rejected.clear();
        const int rc = git_remote_push(remote.value().get(), &pushRefs, &push);
        const QString error = rc != 0 ? transferError() : QString();
        if (rc == 0 && t.rejected.isEmpty()) {
            git_reference *ref = nullptr;
            if (git_reference_create(&ref, repo.git(), TrackingRef, &*head, 1, "share: pushed") == 0)
                git_reference_free(ref);
            return {};
        }
        if (cancel.load() || !t.failure.isEmpty())
            return failed(QStringLiteral("push"));
        // Another computer pushed first: fetch its entries, merge, again.
        const bool behind = !t.rejected.isEmpty() || error.contains(QLatin1String("fastforward")) ||
                            error.contains(QLatin1String("fast-forward")) ||
                            error.contains(QLatin1String("not present locally"));
        if (!behind || round == Rounds - 1)
            return shareFailure(job.remote, t.rejected.isEmpty()
                                                ? QStringLiteral("push: %1").arg(error)
                                                : QStringLiteral("the remote refused %1").arg(t.rejected));
    }
    return shareFailure(job.remote, QStringLiteral("the remote kept moving"));
}

int unshared(const QString &historyFolder)
{
    const Git::Library library;
    git_repository *raw = nullptr;
    const QByteArray path = QFile::encodeName(QDir(historyFolder).filePath(QStringLiteral(".git")));
    if (!QFileInfo(QDir(historyFolder).filePath(QStringLiteral(".git"))).isDir() ||
        git_repository_open_bare(&raw, path.constData()) != 0)
        return 0;
    const Git::Repository repo(raw);
    git_oid head, there;
    if (git_reference_name_to_id(&head, raw, "refs/heads/main") != 0)
        return 0;
    git_revwalk *rawWalk = nullptr;
    if (git_revwalk_new(&rawWalk, raw) != 0)
        return 0;
    const Git::RevWalk walk(rawWalk);
    git_revwalk_push(rawWalk, &head);
    if (git_reference_name_to_id(&there, raw, TrackingRef) == 0)
        git_revwalk_hide(rawWalk, &there);
    int count = 0;
    git_oid id;
    while (git_revwalk_next(&id, rawWalk) == 0) {
        git_commit *c = nullptr;
        if (git_commit_lookup(&c, raw, &id) != 0)
            continue;
        if (git_commit_parentcount(c) <= 1) {
            const qsizetype notes = HistoryRepository::parseTrailers(git_commit_message(c)).size();
            count += notes > 0 ? int(notes) : 1;
        }
        git_commit_free(c);
    }
    return count;
}

} // namespace HistoryShare
