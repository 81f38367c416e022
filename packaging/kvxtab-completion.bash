# Bash completion for loadtab and dumptab: the options, the values of those
# that take one, and at each place of the command line the files of its
# kind: definition files (.def), tables (.dbf) or ASCII files (any other).
# It needs nothing from the bash-completion package, so that a shell may
# also source it on its own.

# The options of each program, as its --help lists them.
_kvxtab_loadtab_options="--batch --overwrite --strict --max-fields --header --lines
  --delimiter --typed --encoding --kind --make-definition --sync --progress --quiet --append
  --output-dir --jobs --decimal-comma --date-order --columns --help --version"
_kvxtab_dumptab_options="--batch --overwrite --deleted-flag --definition --strict --max-fields
  --header --delimiter --typed --encoding --sync --recover --progress --quiet --output-dir --jobs
  --skip-deleted --bom --help --version"

# _kvxtab_files KIND WORD: into COMPREPLY the directories and the files of
# KIND (def, dbf, or ascii: neither of those nor a table's companion file)
# whose names begin with WORD, extensions in either case.
_kvxtab_files() {
  local kind=$1 word=$2 name lower
  local IFS=$'\n'
  COMPREPLY=()
  for name in $(compgen -f -- "$word"); do
    lower=${name,,}
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
    elif [[ $kind == ascii ]]; then
      case $lower in
        *.def | *.dbf | *.dbt | *.fpt | *.cpg) ;;
        *) COMPREPLY+=("$name") ;;
      esac
    elif [[ $lower == *."$kind" ]]; then
      COMPREPLY+=("$name")
    fi
  done
  # Directories get their slash and names their quoting.
  compopt -o filenames 2>/dev/null
  return 0
}

# _kvxtab_complete PROGRAM: completes COMP_WORDS[COMP_CWORD] for PROGRAM.
_kvxtab_complete() {
  local program=$1
  local word=${COMP_WORDS[COMP_CWORD]}
  local previous=""
  ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
  # "--encoding=cp" comes as "--encoding" "=" "cp" where = breaks words.
  if [[ $word == "=" ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 1]}
    word=""
  elif [[ $previous == "=" ]] && ((COMP_CWORD > 1)); then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  case $previous in
    --max-fields | --jobs) return 0 ;;
    --output-dir)
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$word"))
      compopt -o filenames 2>/dev/null
      return 0
      ;;
    --delimiter)
      COMPREPLY=($(compgen -W 'tab ";" "|"' -- "$word"))
      return 0
      ;;
    --columns) return 0 ;;
    --date-order)
      COMPREPLY=($(compgen -W "DMY MDY YMD" -- "$word"))
      return 0
      ;;
    --kind)
      COMPREPLY=($(compgen -W "dbase3 dbase4 foxpro vfp" -- "$word"))
      return 0
      ;;
    --encoding)
      local names="cp437 cp850 cp852 cp866 cp1250 cp1251 cp1252 iso-8859-1 iso-8859-15 utf-8"
      [[ $program == dumptab ]] && names="auto $names"
      COMPREPLY=($(compgen -W "$names" -- "$word"))
      return 0
      ;;
  esac

  # The file names before this word, and whether --make-definition,
  # --output-dir or -- came among them.
  local i current names_before=0 make_definition=0 output_dir=0 options_ended=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    current=${COMP_WORDS[i]}
    if ((!options_ended)); then
      case $current in
        --) options_ended=1 ;;
        --make-definition) make_definition=1 ;;
        # The value follows as the next word, or as two more after "=".
        --max-fields | --delimiter | --encoding | --kind | --jobs | --output-dir | --date-order | --columns)
          [[ $current == --output-dir ]] && output_dir=1
          [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i += 2)) || ((i += 1))
          ;;
        --*) [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i += 2)) ;;
        *) ((names_before += 1)) ;;
      esac
    else
      ((names_before += 1))
    fi
  done

  if ((!options_ended)) && [[ $word == -* ]]; then
    local options=_kvxtab_${program}_options
    COMPREPLY=($(compgen -W "${!options}" -- "$word"))
    return 0
  fi

  local kinds
  case $program in
    loadtab) ((make_definition)) && kinds=(ascii def) || kinds=(def ascii dbf) ;;
    dumptab) kinds=(dbf ascii def) ;;
  esac
  # With --output-dir every name after the definition file is an input of
  # the same kind.
  if ((output_dir)); then
    case $program in
      loadtab) kinds=(def ascii) ;;
      dumptab) kinds=(dbf) ;;
    esac
    ((names_before >= ${#kinds[@]})) && names_before=$((${#kinds[@]} - 1))
  fi
  ((names_before < ${#kinds[@]})) && _kvxtab_files "${kinds[names_before]}" "$word"
  return 0
}

_kvxtab_loadtab() { _kvxtab_complete loadtab; }
_kvxtab_dumptab() { _kvxtab_complete dumptab; }
complete -F _kvxtab_loadtab loadtab
complete -F _kvxtab_dumptab dumptab
