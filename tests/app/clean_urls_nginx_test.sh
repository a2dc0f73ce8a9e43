#!/usr/bin/env bash
# Every URL of a "clean" and of a "folders" sitemap answers 200 from nginx with
# try_files $uri $uri.html $uri/, as a static host serves it; served on the loopback.
# (With trailing_slash = false nginx answers a folder's "/blog" with a 301 to "/blog/":
# that is for hosts that serve folders without their slash, and why true is the default.)
#   tests/app/clean_urls_nginx_test.sh CLI
set -euo pipefail
cli=$1
nginx=$(command -v nginx || echo /usr/sbin/nginx)
work=$(mktemp -d)
trap '[ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2> /dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"  # the workers run as an unprivileged user under root
site="$work/site"
mkdir -p "$site/blog" "$site/docs" "$site/about" "$site/news"
for page in index.html about.html a.html a.htm blog/index.html blog/post.html docs/guide.htm \
            about/index.html news/index.html news/today.html; do
  echo "<html><head><title>$page</title></head><body>$page</body></html>" > "$site/$page"
done
write_config() {
  cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server {
    listen 127.0.0.1:$port;
    root $site;
    index index.html;
    location / { try_files \$uri \$uri.html \$uri/ =404; }
  }
}
CONF
}
# A port below the kernel's ephemeral range (32768 and up), so that no client socket holds
# it; another on the rare one that is taken.
started=false
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 12000))
  write_config
  if "$nginx" -c "$work/nginx.conf" -p "$work" 2> "$work/start.log"; then
    started=true
    break
  fi
  grep -q 'Address already in use' "$work/start.log" || break
done
if ! $started; then
  cat "$work/start.log" >&2
  exit 1
fi
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
failed=0 passed=0
for shape in clean folders; do
  for slash in true; do
    printf 'urls = "%s"\ntrailing_slash = %s\n' "$shape" "$slash" > "$work/settings.toml"
    locs=$("$cli" -q --server "http://127.0.0.1:$port" --dir "$site" --config "$work/settings.toml" |
      grep -oE '<loc>[^<]*</loc>' | sed -E 's#</?loc>##g')
    for url in $locs; do
      code=$(curl -s -o /dev/null -w '%{http_code}' "$url")
      if [ "$code" = 200 ]; then
        passed=$((passed + 1))
      else
        echo "FAILED: $shape, trailing_slash $slash: $url answers $code"
        failed=$((failed + 1))
      fi
    done
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
