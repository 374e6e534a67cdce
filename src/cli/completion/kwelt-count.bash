# bash completion for kwelt-count                      -*- shell-script -*-

_kwelt_count() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    # "--format=c" reaches us as "--format" "=" "c".
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD-1]}
        cur=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    case $prev in
        -f | --format)
            COMPREPLY=($(compgen -W 'csv table json xlsx markdown' -- "$cur"))
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W 'utf-8 utf-8-bom cp932' -- "$cur"))
            return ;;
        --sort)
            # --diff sorts its own columns.
            if [[ " ${COMP_WORDS[*]} " == *" --diff "* ]]; then
                COMPREPLY=($(compgen -W 'no path status added changed deleted same' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'no path total effective comment macro blank' -- "$cur"))
            fi
            return ;;
        -o | --output | --files-from | --compare)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --by)
            COMPREPLY=($(compgen -W 'commit day week month tag' -- "$cur"))
            return ;;
        -m | --mask | --exclude | --width | --top | -j | --jobs | --by-folder | --since | --until)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--mask --recursive --no-recursive --exclude --git
            --no-follow --no-renames --files-from --null --format --output --encoding --width --summary --by-folder
            --by-folder= --sort --top --compare --explain --diff --history --by --since --until --cache --jobs --help --version' -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _kwelt_count kwelt-count
