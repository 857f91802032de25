// The station network over NATS with JetStream: one connection that keeps reconnecting
// (to any server of the list), a file-stored stream of the log's events, a durable push
// consumer per position, plain subjects for spots and for the question "is this position
// name running?". Own publications are not echoed back (no echo on the connection).
#include "platform/link/net_link.h"

namespace zum {

bool validNetName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace zum

#ifdef ZUM_HAVE_NATS
#include <nats/nats.h>

namespace zum {
namespace {

std::string eventSubject(const std::string& stream) { return "zum." + stream + ".qso"; }
std::string spotSubject(const std::string& stream) { return "zum." + stream + ".spot"; }
std::string nameSubject(const std::string& stream, const std::string& pos) { return "zum." + stream + ".pos." + pos; }

// A cluster of three or more servers keeps three copies of the stream, so that one server
// can stop and the stream goes on; fewer servers keep one.
int replicasFor(const std::vector<std::string>& servers) { return servers.size() >= 3 ? 3 : 1; }

// The connection options every use shares; null on failure.
natsOptions* makeOptions(const std::vector<std::string>& servers, int timeoutMs) {
  natsOptions* opts = nullptr;
  if (natsOptions_Create(&opts) != NATS_OK) return nullptr;
  std::vector<const char*> urls;
  for (const std::string& s : servers) urls.push_back(s.c_str());
  if (natsOptions_SetServers(opts, urls.data(), static_cast<int>(urls.size())) != NATS_OK ||
      natsOptions_SetTimeout(opts, timeoutMs) != NATS_OK || natsOptions_SetNoEcho(opts, true) != NATS_OK) {
    natsOptions_Destroy(opts);
    return nullptr;
  }
  return opts;
}

class NatsLink : public NetLink {
 public:
  explicit NatsLink(NetLinkConfig c) : c_(std::move(c)) {}
  ~NatsLink() override { stop(); }

  void start(EventHandler onEvent, SpotHandler onSpot) override {
    onEvent_ = std::move(onEvent);
    onSpot_ = std::move(onSpot);
    natsOptions* opts = makeOptions(c_.servers, c_.connectTimeoutMs);
    if (!opts) return;
    natsOptions_SetMaxReconnect(opts, -1);
    natsOptions_SetReconnectWait(opts, c_.reconnectWaitMs);
    natsOptions_SetReconnectJitter(opts, 0, 0);
    // The first connection is tried in the background like every reconnection, so start-up
    // never waits for a server (with a handler given, the library does not wait either).
    natsOptions_SetRetryOnFailedConnect(opts, true, &NatsLink::onConnected, nullptr);
    natsStatus s = natsConnection_Connect(&nc_, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK && s != NATS_NOT_YET_CONNECTED) {
      nc_ = nullptr;
      return;
    }
    if (natsConnection_JetStream(&js_, nc_, nullptr) != NATS_OK) js_ = nullptr;
    natsConnection_Subscribe(&spotSub_, nc_, spotSubject(c_.stream).c_str(), &NatsLink::onSpotMsg, this);
  }

  void stop() override {
    if (!nc_) return;
    // Closing first stops every delivery thread's use of the handlers.
    natsConnection_Close(nc_);
    if (eventSub_) natsSubscription_Destroy(eventSub_);
    if (spotSub_) natsSubscription_Destroy(spotSub_);
    if (nameSub_) natsSubscription_Destroy(nameSub_);
    if (js_) jsCtx_Destroy(js_);
    natsConnection_Destroy(nc_);
    eventSub_ = spotSub_ = nameSub_ = nullptr;
    js_ = nullptr;
    nc_ = nullptr;
  }

  bool connected() override { return nc_ && natsConnection_Status(nc_) == NATS_CONN_STATUS_CONNECTED; }

  bool prepare(bool& caughtUp, std::string& error) override {
    if (!connected() || !js_) {
      error = "no connection";
      return false;
    }
    jsErrCode jerr = static_cast<jsErrCode>(0);
    jsStreamInfo* si = nullptr;
    natsStatus s = js_GetStreamInfo(&si, js_, c_.stream.c_str(), nullptr, &jerr);
    if (s == NATS_NOT_FOUND) {
      const std::string subject = eventSubject(c_.stream);
      const char* subjects[] = {subject.c_str()};
      jsStreamConfig cfg;
      jsStreamConfig_Init(&cfg);
      cfg.Name = c_.stream.c_str();
      cfg.Subjects = subjects;
      cfg.SubjectsLen = 1;
      cfg.Storage = js_FileStorage;
      cfg.Replicas = replicasFor(c_.servers);
      // A re-sent event is stored once even after a long outage.
      cfg.Duplicates = std::int64_t{48} * 3600 * 1000000000;
      s = js_AddStream(&si, js_, &cfg, nullptr, &jerr);
    }
    if (s != NATS_OK) {
      error = std::string("stream: ") + natsStatus_GetText(s);
      return false;
    }
    const std::uint64_t stored = si->State.Msgs;
    jsStreamInfo_Destroy(si);
    if (eventSub_) {
      caughtUp = false;  // the consumer goes on where it stood; its messages say how far
      return true;
    }
    // The first time in a run the consumer starts again at the stream's start, so the view
    // is rebuilt from everything stored.
    js_DeleteConsumer(js_, c_.stream.c_str(), c_.position.c_str(), nullptr, nullptr);
    jsSubOptions so;
    jsSubOptions_Init(&so);
    so.Stream = c_.stream.c_str();
    so.ManualAck = true;
    so.Config.Durable = c_.position.c_str();
    so.Config.DeliverPolicy = js_DeliverAll;
    so.Config.AckPolicy = js_AckExplicit;
    so.Config.MaxAckPending = 20000;
    // An event delivered just before the server went away comes again soon after.
    so.Config.AckWait = std::int64_t{2} * 1000000000;
    s = js_Subscribe(&eventSub_, js_, eventSubject(c_.stream).c_str(), &NatsLink::onEventMsg, this, nullptr, &so,
                     &jerr);
    if (s != NATS_OK) {
      eventSub_ = nullptr;
      error = std::string("consumer: ") + natsStatus_GetText(s);
      return false;
    }
    natsSubscription_SetPendingLimits(eventSub_, -1, -1);
    if (!nameSub_)
      natsConnection_Subscribe(&nameSub_, nc_, nameSubject(c_.stream, c_.position).c_str(), &NatsLink::onNameMsg,
                               this);
    caughtUp = stored == 0;
    return true;
  }

  bool nameInUse() override {
    if (!connected()) return false;
    natsMsg* reply = nullptr;
    const std::string me = std::to_string(c_.instance);
    natsStatus s = natsConnection_Request(&reply, nc_, nameSubject(c_.stream, c_.position).c_str(), me.data(),
                                          static_cast<int>(me.size()), c_.requestTimeoutMs);
    bool inUse = false;
    if (s == NATS_OK && reply) inUse = std::string_view(natsMsg_GetData(reply), natsMsg_GetDataLength(reply)) != me;
    if (reply) natsMsg_Destroy(reply);
    return inUse;
  }

  bool publishEvent(std::string_view msgId, std::string_view data) override {
    if (!connected() || !js_) return false;
    natsMsg* msg = nullptr;
    if (natsMsg_Create(&msg, eventSubject(c_.stream).c_str(), nullptr, data.data(), static_cast<int>(data.size())) !=
        NATS_OK)
      return false;
    const std::string id(msgId);
    jsPubOptions po;
    jsPubOptions_Init(&po);
    po.MsgId = id.c_str();
    po.MaxWait = c_.requestTimeoutMs;
    jsPubAck* ack = nullptr;
    natsStatus s = js_PublishMsg(&ack, js_, msg, &po, nullptr);
    if (ack) jsPubAck_Destroy(ack);
    natsMsg_Destroy(msg);
    return s == NATS_OK;
  }

  bool publishSpot(std::string_view line) override {
    if (!connected()) return false;
    return natsConnection_Publish(nc_, spotSubject(c_.stream).c_str(), line.data(), static_cast<int>(line.size())) ==
           NATS_OK;
  }

 private:
  static void onConnected(natsConnection*, void*) {}
  static void onEventMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    std::uint64_t pending = 0;
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) == NATS_OK && meta) {
      pending = meta->NumPending;
      jsMsgMetaData_Destroy(meta);
    }
    const char* data = natsMsg_GetData(msg);
    if (self->onEvent_) self->onEvent_(std::string_view(data ? data : "", natsMsg_GetDataLength(msg)), pending);
    natsMsg_Ack(msg, nullptr);
    natsMsg_Destroy(msg);
  }
  static void onSpotMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    const char* data = natsMsg_GetData(msg);
    if (self->onSpot_) self->onSpot_(std::string_view(data ? data : "", natsMsg_GetDataLength(msg)));
    natsMsg_Destroy(msg);
  }
  // Another run asks whether this name is taken: it is.
  static void onNameMsg(natsConnection* nc, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    const char* reply = natsMsg_GetReply(msg);
    const std::string me = std::to_string(self->c_.instance);
    if (reply) natsConnection_Publish(nc, reply, me.data(), static_cast<int>(me.size()));
    natsMsg_Destroy(msg);
  }

  NetLinkConfig c_;
  EventHandler onEvent_;
  SpotHandler onSpot_;
  natsConnection* nc_ = nullptr;
  jsCtx* js_ = nullptr;
  natsSubscription* eventSub_ = nullptr;
  natsSubscription* spotSub_ = nullptr;
  natsSubscription* nameSub_ = nullptr;
};

}  // namespace

std::unique_ptr<NetLink> makeNatsLink(const NetLinkConfig& config) { return std::make_unique<NatsLink>(config); }

bool readNatsStream(const std::vector<std::string>& servers, const std::string& stream,
                    std::vector<std::string>& events, std::string& error, std::int64_t* firstStored) {
  if (firstStored) *firstStored = 0;
  natsOptions* opts = makeOptions(servers, 2000);
  if (!opts) {
    error = "bad server list";
    return false;
  }
  natsConnection* nc = nullptr;
  natsStatus s = natsConnection_Connect(&nc, opts);
  natsOptions_Destroy(opts);
  if (s != NATS_OK) {
    error = std::string("cannot connect: ") + natsStatus_GetText(s);
    return false;
  }
  jsCtx* js = nullptr;
  jsStreamInfo* si = nullptr;
  natsSubscription* sub = nullptr;
  bool ok = false;
  if (natsConnection_JetStream(&js, nc, nullptr) == NATS_OK &&
      (s = js_GetStreamInfo(&si, js, stream.c_str(), nullptr, nullptr)) == NATS_OK) {
    std::uint64_t left = si->State.Msgs;
    ok = true;
    if (left > 0) {
      jsSubOptions so;
      jsSubOptions_Init(&so);
      so.Stream = stream.c_str();
      so.Ordered = true;
      so.Config.DeliverPolicy = js_DeliverAll;
      s = js_SubscribeSync(&sub, js, eventSubject(stream).c_str(), nullptr, &so, nullptr);
      ok = s == NATS_OK;
      while (ok && left > 0) {
        natsMsg* msg = nullptr;
        if ((s = natsSubscription_NextMsg(&msg, sub, 5000)) != NATS_OK) {
          ok = false;
          break;
        }
        const char* data = natsMsg_GetData(msg);
        events.emplace_back(data ? data : "", static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
        jsMsgMetaData* meta = nullptr;
        if (natsMsg_GetMetaData(&meta, msg) == NATS_OK && meta) {
          left = meta->NumPending;
          if (firstStored && events.size() == 1) *firstStored = meta->Timestamp / 1000000000;
          jsMsgMetaData_Destroy(meta);
        } else {
          --left;
        }
        natsMsg_Destroy(msg);
      }
    }
  }
  if (!ok) error = std::string("stream ") + stream + ": " + natsStatus_GetText(s);
  if (sub) natsSubscription_Destroy(sub);
  if (si) jsStreamInfo_Destroy(si);
  if (js) jsCtx_Destroy(js);
  natsConnection_Destroy(nc);
  return ok;
}

}  // namespace zum

#else  // built without the NATS library: no server is ever reached

namespace zum {

std::unique_ptr<NetLink> makeNatsLink(const NetLinkConfig&) { return nullptr; }

bool readNatsStream(const std::vector<std::string>&, const std::string&, std::vector<std::string>&,
                    std::string& error, std::int64_t*) {
  error = "built without NATS";
  return false;
}

}  // namespace zum
#endif
