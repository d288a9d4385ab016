# The network of the benchmarks that cross a real link, sourced after KOK is
# set (the folder that holds the server's and the link's files): two network
# namespaces, the server's and the client's, each with a tap device on a
# vde_switch hub of its own, and one wirefilter between the hubs that delays
# every packet (half the round trip each way) and caps the link at BANT
# bytes/s (default 25,000,000: 200 Mbit/s). nginx serves a release tree over
# HTTPS (HTTP/1.1, TLS 1.2/1.3; HTTP/2 offered too when NGINX_HTTP2 is 1) at
# https://$SUNUCU_IP/ with a self-signed certificate, $KOK/sertifika.pem, that the clients are given. Needs root,
# ip, vde_switch, wirefilter, nginx, openssl; KAYNAK is the source tree.

BANT=${BANT:-25000000}
NGINX_HTTP2=${NGINX_HTTP2:-0}
NS_S="kvb-s-$$"
NS_C="kvb-c-$$"
SUNUCU_IP=10.77.0.1
ISTEMCI_IP=10.77.0.2

wf_durdur() {
  if [ -f "$KOK/wf.sid" ]; then
    kill -- "-$(cat "$KOK/wf.sid")" 2>/dev/null || true
    rm -f "$KOK/wf.sid"
    sleep 0.3
  fi
}
# Stops what ag_kur started and removes KOK.
ag_temizle() {
  wf_durdur
  if [ -f "$KOK/nginx/nginx.pid" ]; then
    ip netns exec "$NS_S" nginx -p "$KOK/nginx" -c "$KOK/nginx/nginx.conf" -e "$KOK/nginx/error.log" \
      -s stop 2>/dev/null || true
  fi
  for p in "$KOK/vs_s.pid" "$KOK/vs_c.pid"; do
    [ -f "$p" ] && kill "$(cat "$p")" 2>/dev/null || true
  done
  ip netns del "$NS_S" 2>/dev/null || true
  ip netns del "$NS_C" 2>/dev/null || true
  rm -rf "$KOK"
}

# Certificate, namespaces, hubs and nginx serving the tree $1.
ag_kur() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$KOK/anahtar.pem" -out "$KOK/sertifika.pem" -subj "/CN=$SUNUCU_IP" \
    -addext "subjectAltName=IP:$SUNUCU_IP" 2>/dev/null
  chmod 644 "$KOK/anahtar.pem"

  mkdir -p "$KOK/nginx"
  local h2=""
  [ "$NGINX_HTTP2" = 1 ] && h2=" http2"
  sed -e "s|@KOK@|$1|g" \
    -e "s|listen 127.0.0.1:@PORT@;|listen $SUNUCU_IP:443 ssl$h2; ssl_certificate $KOK/sertifika.pem; ssl_certificate_key $KOK/anahtar.pem; ssl_protocols TLSv1.2 TLSv1.3; keepalive_requests 100000;|" \
    "$KAYNAK/docs/nginx-yama.conf" >"$KOK/nginx/nginx.conf"

  ip netns add "$NS_S"
  ip netns add "$NS_C"
  local ns_ip ns adres mac_s mac_c
  for ns_ip in "$NS_S:$SUNUCU_IP" "$NS_C:$ISTEMCI_IP"; do
    ns=${ns_ip%%:*}
    adres=${ns_ip#*:}
    ip -n "$ns" link set lo up
    ip netns exec "$ns" ip tuntap add dev kvb0 mode tap
    ip -n "$ns" addr add "$adres/24" dev kvb0
    ip -n "$ns" link set kvb0 up
  done
  ip netns exec "$NS_S" vde_switch --daemon --pidfile "$KOK/vs_s.pid" --hub --tap kvb0 \
    --sock "$KOK/vs_s" </dev/null >"$KOK/vs_s.log" 2>&1
  ip netns exec "$NS_C" vde_switch --daemon --pidfile "$KOK/vs_c.pid" --hub --tap kvb0 \
    --sock "$KOK/vs_c" </dev/null >"$KOK/vs_c.log" 2>&1
  # Static neighbours: no ARP exchange through the delayed link.
  mac_s=$(ip -n "$NS_S" -o link show kvb0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)
  mac_c=$(ip -n "$NS_C" -o link show kvb0 | grep -o 'link/ether [0-9a-f:]*' | cut -d' ' -f2)
  ip -n "$NS_S" neigh replace "$ISTEMCI_IP" lladdr "$mac_c" dev kvb0 nud permanent
  ip -n "$NS_C" neigh replace "$SUNUCU_IP" lladdr "$mac_s" dev kvb0 nud permanent
  ip netns exec "$NS_S" nginx -p "$KOK/nginx" -c "$KOK/nginx/nginx.conf" -e "$KOK/nginx/error.log"
}

# One wirefilter between the two hubs: each way delayed by half the round
# trip, the link shaped to BANT bytes/s with a queue that holds more than the
# bytes in flight.
wf_baslat() {
  local yarim=$(($1 / 2))
  setsid -f sh -c "echo \$\$ >'$KOK/wf.sid'; sleep infinity |
    exec wirefilter -v '$KOK/vs_s:$KOK/vs_c' -d $yarim -b $BANT -c 20000000" \
    </dev/null >"$KOK/wf.log" 2>&1
  for _ in $(seq 100); do
    ip netns exec "$NS_C" ping -c 1 -W 1 "$SUNUCU_IP" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the link does not come up"
  cat "$KOK/wf.log"
  exit 1
}

# Runs a command in the client's namespace under GNU time; prints seconds
# (and leaves "seconds peak_KiB" in $KOK/zaman.txt).
olc() {
  ip netns exec "$NS_C" /usr/bin/time -f "%e %M" -o "$KOK/zaman.txt" "$@" >/dev/null
  cut -d' ' -f1 "$KOK/zaman.txt"
}
