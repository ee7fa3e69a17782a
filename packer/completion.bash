# bash completion for keldoran                           -*- shell-script -*-
#
# Installed as share/bash-completion/completions/keldoran. Everything it
# offers is read from the tool being completed, when the word is completed:
# the commands from "keldoran --help", each command's options from
# "keldoran COMMAND --help", the names --target takes from the line
# "Targets installed here:" of "keldoran pack --help". A tool with new
# options or other targets needs nothing changed here.

# Reads the option lines of a help text ("  -o, --output OUTPUT  ..." and
# "      --plain  ..."): appends each option's name to the array _kd_options
# and records in the associative array _kd_values the placeholder of its
# value ("OUTPUT"), or nothing for an option that takes none. Both belong
# to the caller.
_keldoran_read_options() {
  local line word name placeholder
  local -a words names
  while IFS= read -r line; do
    # Options stand at the start of a line, indented a little; the
    # descriptions that continue under them are indented further.
    [[ $line =~ ^\ {1,8}- ]] || continue
    read -ra words <<<"$line"
    names=()
    placeholder=
    for word in "${words[@]}"; do
      if [[ $word == -* ]]; then
        word=${word%,}
        # "--name=VALUE" as well as "--name VALUE"
        if [[ $word == *=* ]]; then
          placeholder=${word#*=}
          word=${word%%=*}
        fi
        names+=("$word")
      else
        [[ $word =~ ^[A-Z][A-Z0-9_]*$ ]] && placeholder=$word
        break
      fi
    done
    for name in "${names[@]}"; do
      [[ -n ${_kd_values[$name]+set} ]] || _kd_options+=("$name")
      _kd_values[$name]=$placeholder
    done
  done <<<"$1"
}

# The commands that a help text lists under "Commands:", one a line.
_keldoran_read_commands() {
  local line listing=
  while IFS= read -r line; do
    if [[ $line == Commands: ]]; then
      listing=1
    elif [[ -z $line ]]; then
      listing=
    elif [[ -n $listing && $line =~ ^\ {1,8}([a-z][a-z0-9-]*)(\ |$) ]]; then
      printf '%s\n' "${BASH_REMATCH[1]}"
    fi
  done <<<"$1"
}

# COMPREPLY: the files and folders whose names begin with the word, shown
# and quoted as file names (compopt fails outside a completion: no matter).
_keldoran_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_keldoran() {
  local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local prefix= help word command expect= pending= rest= i
  local -a _kd_options=()
  local -A _kd_values=()
  COMPREPLY=()
  [[ $tool == "~/"* ]] && tool=$HOME/${tool#"~/"}

  if ((COMP_CWORD == 1)); then
    help=$("$tool" --help 2>/dev/null)
    if [[ $cur == -* ]]; then
      _keldoran_read_options "$help"
      mapfile -t COMPREPLY < <(compgen -W "${_kd_options[*]}" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_keldoran_read_commands "$help")" -- "$cur")
    fi
    return 0
  fi

  # Only a command takes more words; "--help" and "--version" take none.
  command=${COMP_WORDS[1]}
  [[ $command == -* ]] && return 0
  help=$("$tool" --help 2>/dev/null)
  for word in $(_keldoran_read_commands "$help"); do
    [[ $word == "$command" ]] && pending=known
  done
  [[ -n $pending ]] || return 0
  pending=
  help=$("$tool" "$command" --help 2>/dev/null)
  _keldoran_read_options "$help"

  # Which words before this one are options, their values and the
  # positional words. bash splits "--output=x" into "--output", "=", "x"
  # (COMP_WORDBREAKS holds "="): the "=" carries the option over.
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == = && -n $pending ]]; then
      expect=$pending
      pending=
      continue
    fi
    pending=
    if [[ -n $expect ]]; then
      expect=
    elif [[ -z $rest && $word == -- ]]; then
      rest=1
    elif [[ -z $rest && -n ${_kd_values[$word]} ]]; then
      expect=$word
      pending=$word
    fi
  done
  if [[ $cur == = && -n $pending ]]; then
    expect=$pending
    cur=
  elif [[ -z $expect && -z $rest && $cur == --*=* && -n ${_kd_values[${cur%%=*}]} ]]; then
    # "--output=x" as one word, where COMP_WORDBREAKS lacks "="
    expect=${cur%%=*}
    prefix=$expect=
    cur=${cur#*=}
  fi

  if [[ -n $expect ]]; then
    case $expect:${_kd_values[$expect]} in
      --target:*)
        word=$(sed -n 's/^Targets installed here://p' <<<"$help")
        word=" $word "
        mapfile -t COMPREPLY < <(compgen -W "${word// none / }" -- "$cur")
        ;;
      *:N | *:NUMBER | *:COUNT) ;;
      *) _keldoran_files "$cur" ;;
    esac
  elif [[ -z $rest && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_kd_options[*]}" -- "$cur")
  else
    _keldoran_files "$cur"
  fi
  if [[ -n $prefix ]]; then
    COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
  fi
  return 0
}

complete -F _keldoran keldoran
