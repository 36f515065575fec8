# bash completion for orda: commands, options and their fixed values, store
# files (*.CTL) and directories. Needs nothing beyond bash itself.

_orda_commands="create add get delete undelete reorg dump check recover batch catalog locktest help"
_orda_global_options="--reclen --key-offset --key-type --lan --lock-wait --primes --help --version"
# Options that take a value, whichever command they belong to.
_orda_valued_options="--reclen --key-offset --key-type --lock-wait --primes --slots --id --crc --dir --level --format --output -o --split --kvdir --title --new --link --hold"

_orda_command_options() {
  case $1 in
    create) echo "--slots" ;;
    add) echo "--id --scan" ;;
    get) echo "--id --crc --decode" ;;
    catalog) echo "--dir --level --cd --missing --format --raw --old --output --split --kvdir --hide-paths --title --new --link" ;;
    locktest) echo "--hold --probe" ;;
  esac
}

_orda_option_values() {
  case $1 in
    --format) echo "text tsv csv json html list" ;;
    --key-type) echo "0 1" ;;
  esac
}

_orda() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # --opt=value: bash splits the word at the '=' by default.
  local option=
  if [[ $cur == = ]]; then
    option=$prev
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    cur=${cur#*=}
  elif [[ " $_orda_valued_options " == *" $prev "* ]]; then
    option=$prev
  fi
  if [[ -n $option ]]; then
    case $option in
      --output | -o | --kvdir)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
      --split)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        ;;
      *) COMPREPLY=($(compgen -W "$(_orda_option_values "$option")" -- "$cur")) ;;
    esac
    return
  fi

  # The command is the first word that is neither an option nor an
  # option's value; what follows it are its arguments.
  local command= nargs=0 i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == = ]]; then
      ((i++))
    elif [[ $word == -* ]]; then
      if [[ " $_orda_valued_options " == *" $word "* && ${COMP_WORDS[i + 1]} != = ]]; then
        ((i++))
      fi
    elif [[ -z $command ]]; then
      command=$word
    else
      ((nargs++))
    fi
  done

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_orda_global_options $(_orda_command_options "$command")" -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$_orda_commands" -- "$cur"))
    return
  fi
  case $command in
    help)
      ((nargs == 0)) && COMPREPLY=($(compgen -W "$_orda_commands" -- "$cur"))
      ;;
    catalog | locktest)
      if ((nargs == 0)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
      fi
      ;;
    *)
      # STORE: a store's data file, or a directory on the way to one.
      if ((nargs == 0)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[Cc][Tt][Ll]' -- "$cur"))
      fi
      ;;
  esac
}

complete -F _orda orda
