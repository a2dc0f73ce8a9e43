# fish completion for crear-sitemap-cli.
set -l c crear-sitemap-cli
complete -c $c -f
complete -c $c -l server -x -a 'http:// https://' -d "the web server's base URL"
complete -c $c -l dir -x -a '(__fish_complete_directories)' -d "the site's local folder"
complete -c $c -s o -l output -r -F -d 'write to FILE'
complete -c $c -l on-error -x -a 'abort ignore skip' -d 'what a failure does'
complete -c $c -l follow-links -d 'walk links to folders inside the site'
complete -c $c -l no-follow-links -d 'turn off following links'
complete -c $c -l config -r -F -d 'read the settings from FILE'
complete -c $c -l protocol -x -a '0.84 0.9' -d 'the sitemap protocol'
complete -c $c -l priority -x -a 'none 0.0 0.5 1.0' -d 'the priority of every entry'
complete -c $c -l lastmod -x -a 'mtime git none page content' -d "each entry's date"
complete -c $c -l robots -d 'leave out what robots rules keep from crawlers'
complete -c $c -l no-robots -d 'turn off the robots rules'
complete -c $c -l canonical -d 'leave out pages whose canonical link names another URL'
complete -c $c -l no-canonical -d 'turn off the canonical rule'
complete -c $c -l redirects -x -a 'built-in any' -d 'which pages count as redirections'
complete -c $c -l urls -x -a 'files folders clean' -d "the URLs' shape"
complete -c $c -l index-urls -d "give a folder's index page its folder's URL"
complete -c $c -l no-index-urls -d 'turn off index URLs'
complete -c $c -l alternates -d "write each page's hreflang alternates"
complete -c $c -l no-alternates -d 'turn off the alternates'
complete -c $c -l images -d 'write the images each page shows'
complete -c $c -l no-images -d 'turn off the images'
complete -c $c -l videos -d 'write the videos each page plays'
complete -c $c -l no-videos -d 'turn off the videos'
complete -c $c -l news -d 'give recent articles news entries'
complete -c $c -l no-news -d 'turn off the news'
complete -c $c -l indexnow -x -a 'https://' -d 'push what changed to this IndexNow endpoint'
complete -c $c -l no-indexnow -d 'push nothing, keep what changed for later'
complete -c $c -l push -d 'push what the list beside FILE keeps, without a walk'
complete -c $c -l explain -d 'say why each item was left out'
complete -c $c -l no-split -d "keep one file past the protocol's limits"
complete -c $c -l no-cache -d 'keep no git dates in the cache folder'
complete -c $c -l output-url -x -a 'http:// https://' -d 'the public URL of FILE'
complete -c $c -l html -r -F -d 'write the sitemap as a page for people to FILE'
complete -c $c -l changes -r -F -d 'write the URLs added, removed and changed to FILE'
complete -c $c -l dates -r -F -d 'keep the dates of lastmod content in FILE'
complete -c $c -l earlier -x -a 'site none' -d 'read the published set from URL'
complete -c $c -l check -r -F -d 'check sitemaps instead of writing one'
# --check takes every file that follows it.
complete -c $c -n '__fish_seen_argument -l check; and not string match -q -- "-*" (commandline -ct)' -F
complete -c $c -l init -d 'write a crear-sitemap.toml into the folder'
complete -c $c -l jobs -x -a '1 2 4 8 16' -d 'threads that read ahead of the walk'
complete -c $c -s q -l quiet -d 'report nothing but errors'
complete -c $c -s h -l help -d 'show the help and exit'
complete -c $c -l version -d 'show the version and exit'
