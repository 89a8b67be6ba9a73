# fish completion for pellix-toolbar.
# Copyright 2026 The Pellix Toolbar developers. MIT licence.

# One request to the running bar at a time: none once one is given.
set -l no_request "not __fish_seen_argument -l show -l hide -l toggle -l focus -l quit"

complete -c pellix-toolbar -f
complete -c pellix-toolbar -n $no_request -l show -d 'Show the bar (the default)'
complete -c pellix-toolbar -n $no_request -l hide -d 'Hide the bar'
complete -c pellix-toolbar -n $no_request -l toggle -d 'Show the bar if hidden, hide it otherwise'
complete -c pellix-toolbar -n $no_request -l focus -d 'Show the bar and give it the keyboard'
complete -c pellix-toolbar -n $no_request -l quit -d 'End the running instance'
complete -c pellix-toolbar -l autostart -d 'Started at login: no splash'
complete -c pellix-toolbar -l version -d 'Print the version and exit'
complete -c pellix-toolbar -s h -l help -d 'Print the options and exit'
complete -c pellix-toolbar -l help-all -d 'Print every option and exit'
complete -c pellix-toolbar -l help-gapplication -d 'Print the application options and exit'
complete -c pellix-toolbar -l help-gtk -d 'Print the toolkit options and exit'
complete -c pellix-toolbar -l display -x -d 'X display to use'
