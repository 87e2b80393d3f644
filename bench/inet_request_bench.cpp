// A 20 MB POST through InetRequest against a bare libcurl POST of the same bytes to the
// same loopback sink: the ratio of the two is the transport's overhead.
#include "loopback_sink.h"
#include "services/inet_request.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The payload is built once and shared by both benchmarks: 20,000,000 bytes of 'p', so both sides
// post identical data.
const QByteArray& Payload()
{
    static const QByteArray payload(20 * 1000 * 1000, 'p');
    return payload;
}

// One sink serves the whole process, started on first use. Its reply declares Content-Length 2 for
// the body "ok" and closes, so every POST opens a new connection.
LoopbackSink& SharedSink()
{
    static LoopbackSink sink("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    return sink;
}

// The write callback claims every byte as handled, so libcurl accepts the reply and the reply is
// dropped.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The floor: one easy handle per POST, as the transport opens one per request.
void BareCurlPost(benchmark::State& state)
{
    const QByteArray url = SharedSink().Url("/sink");
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        // An empty "Expect:" header stops libcurl from adding Expect: 100-continue, which avoids
        // that round trip before the body.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Payload().size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Payload().constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        // An empty proxy string keeps proxy settings from the environment away from the loopback
        // URL.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK)
            state.SkipWithError("bare POST failed");
    }
    // Throughput counts only request payload bytes, so both benchmarks report comparable figures.
    state.SetBytesProcessed(state.iterations() * Payload().size());
}

void InetRequestPost(benchmark::State& state)
{
    const QString url = QString::fromLatin1(SharedSink().Url("/sink"));
    for (auto _ : state) {
        QString cookies, returned, headers, redirect, raw;
        // Each iteration hands InetRequest its own copy of the payload, so the shared one stays as
        // built.
        QByteArray body = Payload();
        const QByteArray reply
            = skysail::InetRequest(url, 1, {}, cookies, returned, headers, redirect, false, body, {}, raw);
        // The request counts as successful only if the body equals the sink's two-byte reply.
        if (reply != "ok")
            state.SkipWithError("InetRequest POST failed");
    }
    state.SetBytesProcessed(state.iterations() * Payload().size());
}

BENCHMARK(BareCurlPost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(InetRequestPost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // SIGPIPE is ignored so that writing to a socket the sink has closed returns an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
