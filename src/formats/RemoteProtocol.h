#pragma once
// The wire format of the remote library, shared by the reader's client and our companion
// server: the numbers of the exchange, big-endian encoding, the request of step 6, the folder
// list payload (AMF3 inside raw DEFLATE, ended by EOT), and the limits both sides hold to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace paxu::remote {

constexpr std::uint8_t EOT = 4;
constexpr std::int32_t OK = 1;
constexpr std::int32_t VERSION = 1;

constexpr int DETERMINE_VERSION = 0;
constexpr int RESPONSE_CHALLENGE = 1;
constexpr int SEND_REQ = 2;
constexpr int PROCESS = 3;
constexpr int PROCESS2 = 4;
constexpr int PROCESS3 = 5;

constexpr std::int32_t REQ_FILELIST = 50;
constexpr std::int32_t REQ_ZIPFILE = 51;
constexpr std::int32_t REQ_ZIPINFO = 52;
constexpr std::int32_t REQ_ZIPPAGE = 53;
constexpr std::int32_t GET_FILEPAGE = 54;

constexpr std::int32_t FILELIST = 100;
constexpr std::int32_t ZIPFILE = 101;
constexpr std::int32_t ZIPINFO = 102;

constexpr std::uint16_t DEFAULT_PORT = 2900;

// Payload limits, the final EOT included. A server that announces more is refused before a
// byte of the payload is kept.
constexpr std::uint32_t MAX_ARCHIVE_BYTES = 1024u * 1024 * 1024;
constexpr std::uint32_t MAX_PAGE_BYTES = 64u * 1024 * 1024;
constexpr std::uint32_t MAX_LIST_BYTES = 16u * 1024 * 1024;
// The inflated list is held to the same bound as the compressed one, and so are the names read
// from it together (a reference to a name counts as a copy of it).
constexpr std::size_t MAX_LIST_INFLATED_BYTES = 16u * 1024 * 1024;
// A path in a request; longer ones are no path of a folder tree anyone browses.
constexpr std::size_t MAX_PATH_BYTES = 4096;
// A separator is one character, "/" or "\".
constexpr std::size_t MAX_SEPARATOR_BYTES = 4;
// The challenge: what a server may send, and what ours sends.
constexpr std::size_t MAX_CHALLENGE_BYTES = 1024;
constexpr std::size_t CHALLENGE_BYTES = 16;

// The server address a reader types: "HOST", "HOST:PORT" or "[IPv6]:PORT"; the port defaults to
// DEFAULT_PORT. False for an empty host, a host with spaces or control characters, or a port
// outside 1 to 65535.
bool parseServerAddress(std::string_view text, std::string& host, std::uint16_t& port);
constexpr const char* DEFAULT_SERVER_ADDRESS = "127.0.0.1:2900";

// The payload limit for an exchange's mode.
std::uint32_t payloadLimit(std::int32_t mode);

// Big-endian numbers and UTF strings (16-bit byte count, then UTF-8).
void putInt32(std::vector<std::uint8_t>& out, std::int32_t v);
void putUint32(std::vector<std::uint8_t>& out, std::uint32_t v);
void putUtf(std::vector<std::uint8_t>& out, std::string_view s);
std::int32_t getInt32(const std::uint8_t* p);
std::uint32_t getUint32(const std::uint8_t* p);
std::uint16_t getUint16(const std::uint8_t* p);

// Reads a whole UTF string that fills [p, p + size) exactly. False otherwise.
bool readUtf(const std::uint8_t* p, std::size_t size, std::string& out);

// Step 6: the request code; for 51 and 52 the separator, L, and the path as a UTF string.
std::vector<std::uint8_t> encodeRequest(std::int32_t code, std::string_view separator,
                                        std::string_view path);

// The list payload: element 0 is the folder path (ending with the separator), the rest the
// entry names. Encoded as AMF3, raw DEFLATE, then EOT.
std::vector<std::uint8_t> encodeList(const std::string& directoryPath,
                                     const std::vector<std::string>& names);
// Reads a list payload whose final EOT has been removed. False with a reason in error.
bool decodeList(const std::uint8_t* data, std::size_t size, std::string& directoryPath,
                std::vector<std::string>& names, std::string* error);

}  // namespace paxu::remote
