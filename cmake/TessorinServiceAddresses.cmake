# The service addresses of a build: each one, when set, must be an absolute
# http(s) address in the form in which the program uses it. The program joins
# them by plain concatenation, so a missing or an extra "/" would show only as a
# wrong page in the user's browser; configuring stops here instead.
#
# The forms:
#   BASE_WITH_SLASH     paths are added right after it (base + short code + ...):
#                       it ends with "/", as "https://admin.example.org/"
#   BASE_WITHOUT_SLASH  paths beginning with "/" are added to it (base + "/..."):
#                       it does not end with "/", as "https://api.example.org"
#   PAGE                opened as it stands, as "https://example.org/download"
# A base holds no "?" or "#": what is added to it would land in its query or
# fragment. No address holds a user name or password, nor white space. An empty
# value is allowed: it leaves the service out.

set(TESSORIN_SERVICE_ADDRESSES
    TESSORIN_ADMIN_BASE_URL BASE_WITH_SLASH
    TESSORIN_PORTALS_BASE_URL BASE_WITH_SLASH
    TESSORIN_API_BASE_URL BASE_WITHOUT_SLASH
    TESSORIN_SERVICE_URL BASE_WITHOUT_SLASH
    TESSORIN_DOWNLOAD_URL PAGE
    TESSORIN_ICONS_CREDIT_URL PAGE
    TESSORIN_APPICON_CREDIT_URL PAGE)

# Sets <out_var> to what is wrong with <value> as an address of the given form,
# ending with the right form; empty when nothing is.
function(tessorin_service_address_problem value form out_var)
    if(form STREQUAL "BASE_WITH_SLASH")
        set(example "https://host.example.org/")
        set(rule "an absolute http(s) address with a closing \"/\" (paths are added right after it)")
    elseif(form STREQUAL "BASE_WITHOUT_SLASH")
        set(example "https://host.example.org")
        set(rule "an absolute http(s) address without a closing \"/\" (paths that begin with \"/\" are added to it)")
    elseif(form STREQUAL "PAGE")
        set(example "https://host.example.org/page")
        set(rule "an absolute http(s) address")
    else()
        message(FATAL_ERROR "Unknown service address form \"${form}\"")
    endif()
    set(problem "")
    set(candidate "")
    if(value STREQUAL "")
        # Not set up: the service is left out.
    elseif(value MATCHES "[ \t\r\n]")
        set(problem "holds a blank or another white-space character")
    elseif(value MATCHES "^[A-Za-z]+://[^/?#]*@")
        set(problem "holds a user name or password before its host")
    elseif(NOT value MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^/?#@:][^/?#@]*([/?#].*)?$")
        set(problem "is not an absolute http(s) address")
        if(value MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?([/?#].*)?$")
            # A host without its scheme.
            set(candidate "https://${value}")
        endif()
    elseif(NOT form STREQUAL "PAGE" AND value MATCHES "[?#]")
        set(problem "holds a \"?\" or \"#\", so what is added to it would not be a path")
    elseif(form STREQUAL "BASE_WITH_SLASH" AND NOT value MATCHES "/$")
        set(problem "lacks the closing \"/\"")
        set(candidate "${value}")
    elseif(form STREQUAL "BASE_WITH_SLASH" AND value MATCHES "//$")
        set(problem "ends with more than one \"/\"")
        set(candidate "${value}")
    elseif(form STREQUAL "BASE_WITHOUT_SLASH" AND value MATCHES "/$")
        set(problem "ends with a \"/\" that does not belong there")
        set(candidate "${value}")
    endif()
    if(problem STREQUAL "")
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif()
    # The value itself in the right form, where that is only a matter of the
    # scheme or the closing "/"; else an example.
    set(candidate_problem "")
    if(NOT candidate STREQUAL "")
        if(NOT form STREQUAL "PAGE")
            string(REGEX REPLACE "/+$" "" candidate "${candidate}")
        endif()
        if(form STREQUAL "BASE_WITH_SLASH")
            string(APPEND candidate "/")
        endif()
        tessorin_service_address_problem("${candidate}" ${form} candidate_problem)
    endif()
    if(candidate STREQUAL "" OR NOT candidate_problem STREQUAL "")
        set(lead "It must be ${rule}, such as \"${example}\"")
    else()
        set(lead "It must be ${rule}: \"${candidate}\"")
    endif()
    set(${out_var} "is \"${value}\", which ${problem}. ${lead}; or leave it empty." PARENT_SCOPE)
endfunction()

# Stops configuring at the first service address that is set and wrong, with a
# message that names its variable and gives the right form.
function(tessorin_check_service_addresses)
    set(entries ${TESSORIN_SERVICE_ADDRESSES})
    while(entries)
        list(POP_FRONT entries variable form)
        tessorin_service_address_problem("${${variable}}" ${form} problem)
        if(NOT problem STREQUAL "")
            message(FATAL_ERROR "${variable} ${problem}")
        endif()
    endwhile()
endfunction()
