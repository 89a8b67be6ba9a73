# What zsh offers for a command line, as a user pressing Tab would get it:
#   zsh -f complete.zsh FPATH_DIR 'pellix-toolbar --t'
# Runs an interactive zsh in a pseudo-terminal with the completion functions
# of FPATH_DIR first, types the line and Tab, and prints "MATCH <word>" for
# each match offered.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1=''; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd() { builtin compadd -O __hits "$@"; print -l -- "MATCH "${^__hits} }'
zpty -w z "zstyle ':completion:*' list-prompt ''"
zpty -w z "$2"$'\t'
zpty -w z $'\C-u''print DONE'
out=''
while zpty -r -t z line 2>/dev/null || sleep 0.05; do out+=$line; [[ $out == *DONE$'\r'* || $out == *DONE$'\n'* ]] && break; done
print -r -- $out | grep -a '^MATCH ' | tr -d '\r'
zpty -d z
