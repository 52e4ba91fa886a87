# bash completion for brelt                                -*- shell-script -*-
# Installed as bash-completion/completions/brelt, where bash-completion loads
# it the first time brelt's arguments are completed.

_brelt()
{
    local cur prev words cword split
    _init_completion -s || return

    # --help, --version and --lsp stand alone.
    [[ ${words[*]:1:cword-1} == *@(--help|-h|--version|--lsp)* ]] && return

    # After "--" every word is a source, whatever it begins with ("--" as the
    # value of an option is no such end).
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- && ${words[i-1]} != @(-o|--line-map|--diagnostics-format) ]]; then
            _filedir c
            return
        fi
    done

    case $prev in
        -o | --line-map)
            _filedir
            return
            ;;
        --diagnostics-format)
            COMPREPLY=($(compgen -W 'brelt gnu json' -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o -h --help --version --check
            --diagnostics-format= --line-map= --lsp -frename-uses -fmax-warnings= -Wall -Werror -w --' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # Before "--" a name that begins with "-" would be read as an option.
    _filedir c
    local sources=()
    for i in "${!COMPREPLY[@]}"; do
        [[ ${COMPREPLY[i]} == -* ]] || sources+=("${COMPREPLY[i]}")
    done
    COMPREPLY=("${sources[@]}")
} &&
    complete -F _brelt brelt

# ex: filetype=sh
