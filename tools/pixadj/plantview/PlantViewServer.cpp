#include "plantview/PlantViewServer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>

#include "plantview/ChangeFeed.h"
#include "plantview/PageAssets.h"
#include "plantview/PlantConnections.h"
#include "plantview/PlantQueries.h"
#include "plantview/ViewRequest.h"
#include "plantview/ViewService.h"

namespace pixadj::view {

namespace {

// Scripts, styles and data from the server itself only; no inline script,
// no frames, no forms, no plugins.
constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr unsigned MEMORY_PER_CONNECTION = 64 * 1024;
constexpr int PING_EVERY = 10; // feed looks, about seconds

// What a request holds between the calls of the access handler: its target
// as sent (the URI log callback sees it before libmicrohttpd splits it).
struct Pending {
    std::string target;
    bool answered = false;
};

// One live page's stream of the feed's states.
struct Stream {
    PlantViewServer::Impl* server = nullptr;
    MHD_Connection* connection = nullptr;
    ChangeFeed::State sent;
    bool greeted = false;
    bool ping = false;
    bool suspended = false;
};

void logLine(void*, const char* format, va_list arguments)
{
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    std::fprintf(stderr, "pixadj plant-view: http: %s\n", line);
}

} // namespace

class PlantViewServer::Impl {
public:
    explicit Impl(const Settings& settings);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    uint16_t port() const;

private:
    static void* onTarget(void* cls, const char* uri, MHD_Connection* connection);
    static void onCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code);
    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* upload, size_t* uploadSize, void** context);
    static ssize_t onStreamRead(void* cls, uint64_t position, char* buffer, size_t most);
    static void onStreamFree(void* cls);

    MHD_Result respond(MHD_Connection* connection, const char* method, const std::string& target);
    MHD_Result send(MHD_Connection* connection, int status, const std::string& type, const char* bytes,
                    std::size_t size, MHD_ResponseMemoryMode mode);
    MHD_Result sendLine(MHD_Connection* connection, int status, const std::string& line);
    MHD_Result openStream(MHD_Connection* connection);
    bool hostAllowed(MHD_Connection* connection) const;
    void onFeed(const ChangeFeed::State& state, bool changed);

    const Settings settings_;
    PlantConnections plant_;
    ViewService service_;
    std::set<std::string> hosts_;

    std::mutex streamsMutex_;
    std::set<Stream*> streams_;
    ChangeFeed::State feedState_;
    int looks_ = 0;
    bool closing_ = false;

    MHD_Daemon* daemon_ = nullptr;
    std::unique_ptr<ChangeFeed> feed_; // started last, stopped first
};

PlantViewServer::Impl::Impl(const Settings& settings)
    : settings_(settings)
    , plant_(PlantQueries::session(settings.plant), settings.threads + 1)
    , service_(plant_, settings.zone, settings.mostChartBodies)
{
    const std::string port = ":" + std::to_string(settings.listen.port);
    const std::string bracketed = settings.listen.v6 ? "[" + settings.listen.host + "]" : settings.listen.host;
    for (const std::string& name : std::vector<std::string>{bracketed, "localhost"})
        hosts_.insert(name);
    for (const std::string& name : settings.serverNames)
        hosts_.insert(name);

    sockaddr_storage address{};
    if (settings.listen.v6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(settings.listen.port);
        inet_pton(AF_INET6, settings.listen.host.c_str(), &v6->sin6_addr);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(settings.listen.port);
        inet_pton(AF_INET, settings.listen.host.c_str(), &v4->sin_addr);
    }
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (settings.listen.v6)
        flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(
        flags, settings.listen.port, nullptr, nullptr, &Impl::onRequest, this, MHD_OPTION_EXTERNAL_LOGGER, &logLine,
        nullptr, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_URI_LOG_CALLBACK, &Impl::onTarget, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this, MHD_OPTION_THREAD_POOL_SIZE, settings.threads,
        MHD_OPTION_CONNECTION_LIMIT, settings.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.perAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idleTimeout.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(MEMORY_PER_CONNECTION), MHD_OPTION_LISTEN_BACKLOG_SIZE,
        128u, MHD_OPTION_END);
    if (!daemon_)
        throw std::runtime_error("cannot listen on " + bracketed + port);
    feed_ =
        std::make_unique<ChangeFeed>(PlantQueries::session(settings.plant), settings.pollInterval,
                                     [this](const ChangeFeed::State& state, bool changed) { onFeed(state, changed); });
}

PlantViewServer::Impl::~Impl()
{
    feed_.reset();
    {
        const std::lock_guard lock(streamsMutex_);
        closing_ = true;
        for (Stream* stream : streams_) {
            if (stream->suspended) {
                stream->suspended = false;
                MHD_resume_connection(stream->connection);
            }
        }
    }
    MHD_stop_daemon(daemon_);
}

uint16_t PlantViewServer::Impl::port() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void* PlantViewServer::Impl::onTarget(void*, const char* uri, MHD_Connection*)
{
    return new Pending{uri ? uri : "", false};
}

void PlantViewServer::Impl::onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
{
    delete static_cast<Pending*>(*context);
    *context = nullptr;
}

MHD_Result PlantViewServer::Impl::onRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                                            const char*, const char*, size_t* uploadSize, void** context)
{
    auto* server = static_cast<Impl*>(cls);
    auto* pending = static_cast<Pending*>(*context);
    if (!pending)
        return MHD_NO;
    if (pending->answered) {
        // A body sent anyway is read and dropped; the reply is queued.
        *uploadSize = 0;
        return MHD_YES;
    }
    pending->answered = true;
    return server->respond(connection, method, pending->target);
}

bool PlantViewServer::Impl::hostAllowed(MHD_Connection* connection) const
{
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!host)
        return true; // HTTP/1.0; a browser always names the host
    std::string name = host;
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos)
        name.resize(colon);
    return hosts_.count(name) > 0;
}

MHD_Result PlantViewServer::Impl::respond(MHD_Connection* connection, const char* method, const std::string& target)
{
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return sendLine(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET is served");
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) ||
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING))
        return sendLine(connection, MHD_HTTP_BAD_REQUEST, "a request with a body is not served");
    if (!hostAllowed(connection))
        return sendLine(connection, MHD_HTTP_BAD_REQUEST, "the Host header names another server");

    const ParsedRequest parsed = parseViewRequest(target);
    if (const auto* refusal = std::get_if<ViewRefusal>(&parsed))
        return sendLine(connection, refusal->status, refusal->line);
    const ViewRequest& request = std::get<ViewRequest>(parsed);
    switch (request.kind) {
    case ViewRequest::Kind::Page:
    case ViewRequest::Kind::Asset: {
        const PageAsset* asset = findPageAsset(request.kind == ViewRequest::Kind::Page ? "/" : request.path);
        if (!asset)
            return sendLine(connection, MHD_HTTP_NOT_FOUND, "no such page");
        return send(connection, MHD_HTTP_OK, std::string(asset->contentType), asset->bytes.data(), asset->bytes.size(),
                    MHD_RESPMEM_PERSISTENT);
    }
    case ViewRequest::Kind::Events:
        return openStream(connection);
    default: {
        const ReplyCache::Reply reply = service_.answer(request, feed_->state().generation);
        return send(connection, reply->status, reply->contentType, reply->body.data(), reply->body.size(),
                    MHD_RESPMEM_MUST_COPY);
    }
    }
}

MHD_Result PlantViewServer::Impl::send(MHD_Connection* connection, int status, const std::string& type,
                                       const char* bytes, std::size_t size, MHD_ResponseMemoryMode mode)
{
    MHD_Response* response = MHD_create_response_from_buffer(size, const_cast<char*>(bytes), mode);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    MHD_add_response_header(response, "Content-Security-Policy", CONTENT_SECURITY_POLICY);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Cross-Origin-Resource-Policy", "same-origin");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, MHD_HTTP_METHOD_GET);
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result PlantViewServer::Impl::sendLine(MHD_Connection* connection, int status, const std::string& line)
{
    const ViewAnswer answer = ViewAnswer::line(status, line);
    return send(connection, status, answer.contentType, answer.body.data(), answer.body.size(), MHD_RESPMEM_MUST_COPY);
}

MHD_Result PlantViewServer::Impl::openStream(MHD_Connection* connection)
{
    auto* stream = new Stream{this, connection, {}, false, false, false};
    {
        const std::lock_guard lock(streamsMutex_);
        streams_.insert(stream);
    }
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &Impl::onStreamRead, stream, &Impl::onStreamFree);
    if (!response) {
        onStreamFree(stream);
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "Content-Security-Policy", CONTENT_SECURITY_POLICY);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    // Reverse proxies pass the events on as they come.
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

ssize_t PlantViewServer::Impl::onStreamRead(void* cls, uint64_t, char* buffer, size_t most)
{
    auto* stream = static_cast<Stream*>(cls);
    Impl& server = *stream->server;
    const std::lock_guard lock(server.streamsMutex_);
    if (server.closing_)
        return MHD_CONTENT_READER_END_OF_STREAM;
    std::string out;
    if (!stream->greeted) {
        out += "retry: 2000\n\n";
        stream->greeted = true;
    }
    const ChangeFeed::State& state = server.feedState_;
    if (state.generation != stream->sent.generation || state.up != stream->sent.up || out.size() > 0) {
        const nlohmann::json event = {{"generation", state.generation},
                                      {"up", state.up},
                                      {"changedMs", state.changedMs},
                                      {"checkedMs", state.checkedMs}};
        out += "event: state\ndata: " + event.dump() + "\n\n";
        stream->sent = state;
    } else if (stream->ping) {
        out += ": ping\n\n";
    }
    stream->ping = false;
    if (out.empty()) {
        // Nothing to say: set aside until the feed has news.
        stream->suspended = true;
        MHD_suspend_connection(stream->connection);
        return 0;
    }
    if (out.size() > most)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    std::copy(out.begin(), out.end(), buffer);
    return static_cast<ssize_t>(out.size());
}

void PlantViewServer::Impl::onStreamFree(void* cls)
{
    auto* stream = static_cast<Stream*>(cls);
    {
        const std::lock_guard lock(stream->server->streamsMutex_);
        stream->server->streams_.erase(stream);
    }
    delete stream;
}

void PlantViewServer::Impl::onFeed(const ChangeFeed::State& state, bool changed)
{
    if (state.up && changed)
        plant_.plantAnswered();
    const std::lock_guard lock(streamsMutex_);
    feedState_ = state;
    const bool ping = ++looks_ % PING_EVERY == 0;
    if (!changed && !ping)
        return;
    for (Stream* stream : streams_) {
        stream->ping = stream->ping || ping;
        if (stream->suspended) {
            stream->suspended = false;
            MHD_resume_connection(stream->connection);
        }
    }
}

PlantViewServer::PlantViewServer(const Settings& settings) : impl_(std::make_unique<Impl>(settings))
{
}

PlantViewServer::~PlantViewServer() = default;

uint16_t PlantViewServer::port() const
{
    return impl_->port();
}

} // namespace pixadj::view
