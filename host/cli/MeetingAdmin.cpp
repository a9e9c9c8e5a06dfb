// notectl meeting create / delete: a meeting's Redis users, made and removed with an
// administrator's connection. create prints the writer's and the reader's credentials as shell
// assignments, so that "notectl meeting create ID > ID.env" and ". ./ID.env" give every
// terminal of the meeting its URLs.
#include "Commands.h"

#include <cstdio>
#include <string>

namespace {

// The server part of a URL for a user: redis://user:password@host:port, or the socket.
std::string UserUrl(const CRedisMeetingOptions& server, const std::string& user, const std::string& password)
{
    if (!server.strUnixSocket.empty()) return "unix://" + server.strUnixSocket;
    const bool ipv6 = server.strHost.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + server.strHost + "]" : server.strHost;
    return "redis://" + user + ":" + password + "@" + host + ":" + std::to_string(server.nPort);
}

// A server's refusal of the administrator, with what to give.
int FailAdmin(std::string error)
{
    if (error.find("NOAUTH") != std::string::npos || error.find("NOPERM") != std::string::npos)
        error += " (give a Redis user that may create users: --admin-user, --admin-password)";
    return Fail(error);
}

}  // namespace

int RunMeetingCreate(const SMeetingOptions& admin)
{
    CRedisMeetingOptions options;
    std::string error;
    if (!MakeRedisOptions(admin, options, error)) return Fail(error);
    CRedisMeetingCredentials credentials;
    if (!CreateRedisMeeting(options, credentials, error)) return FailAdmin(error);
    // The URLs carry the credentials (but a socket's has no room for them); the user and the
    // password are also given alone, for notehost's start dialog.
    std::printf("NOTE_WRITER_URL=%s\nNOTE_WRITER_USER=%s\nNOTE_WRITER_PASSWORD=%s\n"
                "NOTE_READER_URL=%s\nNOTE_READER_USER=%s\nNOTE_READER_PASSWORD=%s\n",
                UserUrl(options, credentials.strWriterUser, credentials.strWriterPassword).c_str(),
                credentials.strWriterUser.c_str(), credentials.strWriterPassword.c_str(),
                UserUrl(options, credentials.strReaderUser, credentials.strReaderPassword).c_str(),
                credentials.strReaderUser.c_str(), credentials.strReaderPassword.c_str());
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the credentials to standard output");
}

int RunMeetingDelete(const SMeetingOptions& admin)
{
    CRedisMeetingOptions options;
    std::string error;
    if (!MakeRedisOptions(admin, options, error)) return Fail(error);
    return DeleteRedisMeeting(options, error) ? 0 : FailAdmin(error);
}
